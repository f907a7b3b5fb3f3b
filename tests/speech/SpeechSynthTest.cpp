// Speech through espeak-ng into samples, never to a sound device: the events in order at the
// text's positions (also past an "é"), cancelling, the level meter, the rate scale and the WAV
// container.
#include "speech/SpeechSynth.h"

#include <gtest/gtest.h>

#include <QtEndian>

using namespace kivo;

namespace speechsynthtest {

// Cuts each Word event's position and length out of the QString the caller passed in, in event
// order. A position counted in other units, such as UTF-8 bytes, shows up as a shifted or clipped
// word when the tests compare the list.
QStringList spokenWords(const QString &text, const SpeechResult &r) {
  QStringList words;
  for (const SpeechEvent &e : r.events)
    if (e.kind == SpeechEvent::Word)
      words << text.mid(e.position, e.length);
  return words;
}

TEST(SpeechSynth, TwoSentencesGiveStartSentenceAndWordEventsInOrder) {
  const QString text = QStringLiteral("Three bedrooms. Sea views.");
  const SpeechResult r = SpeechSynth().synthesize(text, {});
  ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
  ASSERT_GT(r.sampleRate, 0);
  // pcm.size() counts bytes and each sample takes two, so at 22050 Hz more than 22050 bytes means
  // more than 11025 samples.
  ASSERT_GT(r.pcm.size(), r.sampleRate);  // more than half a second of speech
  // Six is the stream's start and end plus the four words. It is an ASSERT because first() and
  // last() below need a list that is not empty.
  ASSERT_GE(r.events.size(), 6);
  EXPECT_EQ(r.events.first().kind, SpeechEvent::StartStream);
  EXPECT_EQ(r.events.last().kind, SpeechEvent::EndStream);
  // Halving turns bytes into 16-bit samples: the end mark sits just after the last one.
  EXPECT_EQ(r.events.last().sample, r.pcm.size() / 2);
  QList<int> sentences;
  // Starts at 1 because each event is compared with the one before it. Index 0 was checked as
  // StartStream, so no sentence is missed. Two events may share a sample.
  for (int i = 1; i < r.events.size(); ++i) {
    EXPECT_LE(r.events[i - 1].sample, r.events[i].sample);
    if (r.events[i].kind == SpeechEvent::Sentence)
      sentences << r.events[i].position;
  }
  // "Three bedrooms." fills positions 0 to 14 and the space is 15, so the second sentence starts
  // at 16.
  EXPECT_EQ(sentences, (QList<int>{0, 16}));
  EXPECT_EQ(spokenWords(text, r), (QStringList{"Three", "bedrooms", "Sea", "views"}));
  // The second sentence's first word comes after the sentence mark.
  qint64 secondSentence = -1, seaWord = -1;
  // A Sentence and a Word event both stand at position 16, so the kind has to tell them apart.
  for (const SpeechEvent &e : r.events) {
    if (e.kind == SpeechEvent::Sentence && e.position == 16)
      secondSentence = e.sample;
    if (e.kind == SpeechEvent::Word && e.position == 16)
      seaWord = e.sample;
  }
  EXPECT_LE(secondSentence, seaWord);
  // Also fails when the word was never found, as seaWord is then still -1.
  EXPECT_GT(seaWord, 0);
}

TEST(SpeechSynth, WordPositionsCountTextCharactersPastAccents) {
  // An "é" is one QString character but two bytes in UTF-8: "crème" starts at character 8 and at
  // byte 9. Byte positions would cut every word after "café" too late.
  const QString text = QStringLiteral("Un caf\u00e9 cr\u00e8me. Tr\u00e8s bon.");
  const SpeechResult r = SpeechSynth().synthesize(text, {});
  ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
  EXPECT_EQ(spokenWords(text, r),
            (QStringList{QStringLiteral("Un"), QStringLiteral("caf\u00e9"), QStringLiteral("cr\u00e8me"),
                         QStringLiteral("Tr\u00e8s"), QStringLiteral("bon")}));
}

TEST(SpeechSynth, PhonemesAreReportedByName) {
  const SpeechResult r = SpeechSynth().synthesize(QStringLiteral("Sea views."), {});
  int phonemes = 0;
  for (const SpeechEvent &e : r.events)
    if (e.kind == SpeechEvent::Phoneme) {
      ++phonemes;
      EXPECT_FALSE(e.phoneme.isEmpty());
    }
  // Without a minimum the test would pass on a result with no phoneme events at all, since the
  // loop would check nothing.
  EXPECT_GE(phonemes, 4);
}

TEST(SpeechSynth, CancelStopsEarly) {
  const QString text = QStringLiteral("A long advert. ").repeated(20);
  const SpeechResult full = SpeechSynth().synthesize(text, {});
  // Set before the call, so the outcome does not hang on the timing of a second thread.
  std::atomic_bool cancel{true};
  const SpeechResult stopped = SpeechSynth().synthesize(text, {}, &cancel);
  EXPECT_TRUE(stopped.cancelled);
  EXPECT_FALSE(full.cancelled);
  // Some audio may still come out before the stop, but it must be under a quarter of the full
  // length.
  EXPECT_LT(stopped.pcm.size() * 4, full.pcm.size());
}

TEST(SpeechSynth, UnknownVoiceIsAClearError) {
  SpeechOptions o;
  o.voice = QStringLiteral("no-such-voice-xx");
  const SpeechResult r = SpeechSynth().synthesize(QStringLiteral("Hello."), o);
  EXPECT_TRUE(r.error.contains(QStringLiteral("no-such-voice-xx"))) << r.error.toStdString();
  EXPECT_TRUE(r.pcm.isEmpty());
}

TEST(SpeechSynth, VoicesAreListed) {
  const QStringList voices = SpeechSynth::voices();
  ASSERT_FALSE(voices.isEmpty());
  // The bracket is left open so that both "(en)" and regional codes such as "(en-gb)" match.
  EXPECT_TRUE(voices.join(u'|').contains(QStringLiteral("(en"))) << voices.join(u'|').toStdString();
}

// The voice offered first is English: the office's country's own where there is one, plain English
// otherwise, never the first of the alphabet.
TEST(SpeechVoice, DefaultIsTheLocalesEnglish) {
  // Plain English stands at index 3, behind two regional voices, so taking the first English entry
  // would give New Zealand 1 instead of 3.
  const QStringList voices{QStringLiteral("Afrikaans (af)"), QStringLiteral("English (America) (en-us)"),
                           QStringLiteral("English (Great Britain) (en-gb)"), QStringLiteral("English (en)"),
                           QStringLiteral("Maori (mi)")};
  // With neither a New Zealand nor a plain English voice, the British one at 2 is expected, though
  // the Caribbean one is listed earlier.
  const QStringList noPlainEnglish{QStringLiteral("Afrikaans (af)"), QStringLiteral("English (Caribbean) (en-029)"),
                                   QStringLiteral("English (Great Britain) (en-gb)")};
  // With no English voice the expected result is 0, which is still a valid index into the list.
  const QStringList noEnglish{QStringLiteral("Afrikaans (af)"), QStringLiteral("German (de)")};
  const struct {
    const QStringList *voices;
    QLocale locale;
    int expected;
  } cases[] = {
      {&voices, QLocale(QLocale::English, QLocale::UnitedStates), 1},
      {&voices, QLocale(QLocale::English, QLocale::UnitedKingdom), 2},
      {&voices, QLocale(QLocale::English, QLocale::NewZealand), 3},
      {&voices, QLocale(QLocale::Maori, QLocale::NewZealand), 3},
      {&noPlainEnglish, QLocale(QLocale::English, QLocale::NewZealand), 2},
      {&noPlainEnglish, QLocale(QLocale::Afrikaans, QLocale::SouthAfrica), 2},
      {&noEnglish, QLocale(QLocale::English, QLocale::NewZealand), 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(DefaultSpeechVoice(*c.voices, c.locale), c.expected) << c.locale.name().toStdString();
}

TEST(SpeechVoice, InstalledVoicesOfferEnglishFirst) {
  const QStringList voices = SpeechSynth::voices();
  ASSERT_FALSE(voices.isEmpty());
  // The result is used directly as an index, which is why the list must be known to hold something
  // first.
  const QString chosen = voices.at(DefaultSpeechVoice(voices, QLocale(QLocale::English, QLocale::NewZealand)));
  EXPECT_TRUE(chosen.endsWith(QLatin1String("(en)")) || chosen.contains(QLatin1String("(en-"))) << chosen.toStdString();
  // The voice synthesises under the name the window hands over.
  SpeechOptions o;
  // Cuts at the last " (" because the name can hold brackets itself: "English (Great Britain)
  // (en-gb)" becomes "English (Great Britain)".
  o.voice = chosen.left(chosen.lastIndexOf(QStringLiteral(" (")));
  EXPECT_TRUE(SpeechSynth().synthesize(QStringLiteral("Hello."), o).error.isEmpty()) << o.voice.toStdString();
}

// The scale is not one straight line: ten steps down take off 95 words a minute, ten steps up add
// 275. A rate beyond the end, such as 99, is held at 450.
TEST(SpeechRate, ScaleAroundTheNormalPace) {
  EXPECT_EQ(SpeechWordsPerMinute(-10), 80);
  EXPECT_EQ(SpeechWordsPerMinute(0), 175);
  EXPECT_EQ(SpeechWordsPerMinute(10), 450);
  EXPECT_EQ(SpeechWordsPerMinute(99), 450);
  EXPECT_LT(SpeechWordsPerMinute(-1), 175);
}

TEST(SpeechLevel, PeakOfTheBlock) {
  QByteArray pcm(8, '\0');
  // Byte 4 is the start of sample 2 of four. -16384 is half of the 16-bit full scale, so its size
  // without the sign gives 50.
  qToLittleEndian<qint16>(-16384, pcm.data() + 4);
  EXPECT_EQ(SpeechLevel(pcm, 0, 2), 0);
  EXPECT_EQ(SpeechLevel(pcm, 0, 4), 50);
  // Starts after the loud sample and asks for far more than the one sample left, so the range has
  // to stop at the end of the data.
  EXPECT_EQ(SpeechLevel(pcm, 3, 100), 0);
}

TEST(SpeechWav, HeaderDescribesMonoSixteenBitPcm) {
  const QByteArray pcm(200, '\x01');
  const QByteArray wav = WavBytes(pcm, 22050);
  ASSERT_EQ(wav.size(), 44 + 200);
  EXPECT_EQ(wav.left(4), QByteArray("RIFF"));
  // The RIFF size leaves out its own first 8 bytes: 244 - 8 = 236.
  EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 4), 236u);
  EXPECT_EQ(wav.mid(8, 8), QByteArray("WAVEfmt "));
  EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 20), 1);  // PCM
  EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 22), 1);  // mono
  EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 22050u);
  EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 34), 16);
  EXPECT_EQ(wav.mid(36, 4), QByteArray("data"));
  EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 40), 200u);
}

}  // namespace speechsynthtest
