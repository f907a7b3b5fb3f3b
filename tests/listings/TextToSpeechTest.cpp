// "Text To Speech Test" with a sink the test drives: the event lines in order at the text's
// positions, one sentence in italics at a time, the selected word, Pause and Play, Stop then Play
// speaking again, a track-bar move stopping, and the window closing at the end.
#include "listings/TextToSpeechU.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTextCursor>
#include <QTextEdit>

using namespace kivo;

namespace texttospeechtest {

// The sink has no clock of its own: only a test moves played, so events come at sample positions
// and never depend on how long the run takes.
class DrivenSink final : public SpeechSink {
public:
  bool start(const QByteArray &pcm, int, QString *) override {
    // Two bytes make one sample, so 48000 bytes give a total of 24000, in the same unit that
    // playedSamples() reports.
    total = pcm.size() / 2;
    played = 0;
    playing = true;
    // Tells a resumed run from a new one: it stays 1 after Pause and Play, and becomes 2 after
    // Stop and Play.
    ++starts;
    return true;
  }
  void pause() override { paused = true; }
  void resume() override { paused = false; }
  void stop() override { playing = false; }
  qint64 playedSamples() const override { return played; }
  // Needs playing as well: before the first start both counts are 0, and the comparison alone
  // would call an idle sink finished.
  bool finished() const override { return playing && played >= total; }

  qint64 total = 0;
  qint64 played = 0;
  bool playing = false;
  bool paused = false;
  int starts = 0;
};

class TextToSpeech : public testing::Test {
protected:
  // Not owned here. SetUp hands the sink to the form, so this pointer must not be used once the
  // form is reset.
  DrivenSink *sink = nullptr;
  std::unique_ptr<TfrmTextToSpeech> form;

  void SetUp() override {
    auto owned = std::make_unique<DrivenSink>();
    // Taken before the move, which leaves owned null.
    sink = owned.get();
    form = std::make_unique<TfrmTextToSpeech>(nullptr, std::move(owned));
  }

  template <class W>
  W *child(const char *name) {
    W *w = form->findChild<W *>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QTextEdit *text() { return child<QTextEdit>("reText"); }
  QStringList lines() {
    QStringList out;
    QListWidget *list = child<QListWidget>("lbProgress");
    for (int i = 0; i < list->count(); ++i)
      out << list->item(i)->text();
    return out;
  }
  QStringList eventLines() {
    QStringList out;
    // Shortens an event line to its name and what follows "char. pos. ", for example "OnWord 16,
    // length 3". A line without a position keeps only the name and a space, as in "OnStartStream
    // ".
    for (const QString &l : lines())
      if (l.startsWith(QLatin1String("On")))
        out << l.section(u':', 0, 0) + u' ' + l.section(QStringLiteral("char. pos. "), 1);
    return out;
  }

  bool speak(const QString &words) {
    text()->setPlainText(words);
    // Connected before Play, so a signal sent while Play is still running is counted too.
    QSignalSpy started(form.get(), &TfrmTextToSpeech::playbackStarted);
    form->Play();
    // The count is looked at first because wait() only sees signals that arrive after it is
    // called.
    return started.count() > 0 || started.wait(30000);
  }
  // Plays on in small steps until the last progress line starts with `prefix` and contains `part`.
  bool playUntil(const QString &prefix, const QString &part = QString()) {
    for (int guard = 0; guard < 100000 && form->Speaking(); ++guard) {
      // The line is checked before the sink moves, so nothing is played if the wanted line is
      // already last. Call speak() first: last() needs at least one progress line.
      const QString last = lines().last();
      if (last.startsWith(prefix) && last.contains(part))
        return true;
      // At most 50 samples for each Tick, so the wanted line is still the last one when it is
      // checked. A total of 120 is reached as 50, 100, 120.
      sink->played = std::min(sink->played + 50, sink->total);
      form->Tick();
    }
    // Checked once more because the Tick that logs the wanted line can also end the speaking, as
    // OnEndStream does.
    const QString last = lines().last();
    return last.startsWith(prefix) && last.contains(part);
  }
  bool italicAt(int position) {
    QTextCursor c(text()->document());
    // charFormat() describes the character before the cursor, so the cursor goes one past the
    // character asked about: 17 is read from 18.
    c.setPosition(position + 1);
    return c.charFormat().fontItalic();
  }
};

// The window opens on an English voice, whatever voice sorts first, and its information says so.
TEST_F(TextToSpeech, OpensOnAnEnglishVoice) {
  const QString voice = child<QComboBox>("cbEngines")->currentText();
  EXPECT_TRUE(voice.endsWith(QLatin1String("(en)")) || voice.contains(QLatin1String("(en-"))) << voice.toStdString();
  QListWidget *info = child<QListWidget>("lbVoiceInfo");
  ASSERT_GE(info->count(), 3);
  EXPECT_TRUE(info->item(2)->text().startsWith(QLatin1String("Language: en"))) << info->item(2)->text().toStdString();
}

TEST_F(TextToSpeech, SentencesAndWordsInOrderAtTheirPositions) {
  // The first sentence fills positions 0 to 14, the space is 15, and "Sea" starts at 16. The
  // expected events below follow from that.
  ASSERT_TRUE(speak(QStringLiteral("Three bedrooms. Sea views.")));
  // The comma in the pattern ends the number, so 16 cannot match 160.
  ASSERT_TRUE(playUntil(QStringLiteral("OnWord"), QStringLiteral("char. pos. 16,")));
  EXPECT_EQ(text()->textCursor().selectedText(), QStringLiteral("Sea"));
  EXPECT_TRUE(italicAt(17));
  EXPECT_FALSE(italicAt(2));
  ASSERT_TRUE(playUntil(QStringLiteral("OnEndStream")));
  EXPECT_EQ(eventLines(),
            (QStringList{QStringLiteral("OnStartStream "), QStringLiteral("OnSentence 0, length 15"),
                         QStringLiteral("OnWord 0, length 5"), QStringLiteral("OnWord 6, length 8"),
                         QStringLiteral("OnSentence 16, length 10"), QStringLiteral("OnWord 16, length 3"),
                         QStringLiteral("OnWord 20, length 5"), QStringLiteral("OnEndStream ")}));
  // The end closes the window and leaves no italics or selection.
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_FALSE(italicAt(17));
  EXPECT_FALSE(text()->textCursor().hasSelection());
  EXPECT_FALSE(child<QPlainTextEdit>("mePhonemes")->toPlainText().trimmed().isEmpty());
}

TEST_F(TextToSpeech, WordAfterAnAccentIsSelectedWhole) {
  // Each accented letter is one character here but two bytes in UTF-8. "Très" starts at character
  // 14, where a byte count would say 15 and shift the selection.
  ASSERT_TRUE(speak(QStringLiteral("Un caf\u00e9 noir. Tr\u00e8s bon.")));
  ASSERT_TRUE(playUntil(QStringLiteral("OnWord"), QStringLiteral("char. pos. 3,")));
  EXPECT_EQ(text()->textCursor().selectedText(), QStringLiteral("caf\u00e9"));
  ASSERT_TRUE(playUntil(QStringLiteral("OnWord"), QStringLiteral("char. pos. 14,")));
  EXPECT_EQ(text()->textCursor().selectedText(), QStringLiteral("Tr\u00e8s"));
  EXPECT_TRUE(italicAt(15));
  EXPECT_FALSE(italicAt(4));
}

TEST_F(TextToSpeech, PauseThenPlayResumes) {
  ASSERT_TRUE(speak(QStringLiteral("Sea views. Close to town.")));
  form->Pause();
  EXPECT_TRUE(sink->paused);
  form->Play();
  EXPECT_FALSE(sink->paused);
  // Still one start: Play after Pause went on with the same sound.
  EXPECT_EQ(sink->starts, 1);
  EXPECT_TRUE(playUntil(QStringLiteral("OnEndStream")));
}

TEST_F(TextToSpeech, StopThenPlaySpeaksAgainFromTheStart) {
  ASSERT_TRUE(speak(QStringLiteral("Sea views. Close to town.")));
  ASSERT_TRUE(playUntil(QStringLiteral("OnWord"), QStringLiteral("char. pos. 11,")));
  form->Stop();
  EXPECT_FALSE(form->Speaking());
  EXPECT_FALSE(sink->playing);
  EXPECT_FALSE(italicAt(12));
  // The progress list keeps the first run's lines, so its length now marks where the second run's
  // lines begin.
  const qsizetype before = lines().size();
  QSignalSpy started(form.get(), &TfrmTextToSpeech::playbackStarted);
  form->Play();
  ASSERT_TRUE(started.wait(30000));
  EXPECT_EQ(sink->starts, 2);
  ASSERT_TRUE(playUntil(QStringLiteral("OnWord"), QStringLiteral("char. pos. 11,")));
  const QStringList again = lines().mid(before);
  ASSERT_FALSE(again.isEmpty());
  EXPECT_TRUE(again.first().startsWith(QLatin1String("OnStartStream"))) << again.first().toStdString();
  ASSERT_FALSE(again.filter(QStringLiteral("OnSentence")).isEmpty());
  EXPECT_TRUE(again.filter(QStringLiteral("OnSentence")).first().contains(QStringLiteral("char. pos. 0,")));
}

TEST_F(TextToSpeech, TrackBarMoveStops) {
  ASSERT_TRUE(speak(QStringLiteral("Sea views. Close to town.")));
  // Setting the value stands for the user moving the bar; the label must follow it as well.
  child<QSlider>("tbRate")->setValue(4);
  EXPECT_FALSE(form->Speaking());
  EXPECT_FALSE(sink->playing);
  EXPECT_EQ(child<QLabel>("lRate")->text(), QStringLiteral("4"));
  // Being stopped is not reaching the end: only a finished text closes the window with Accepted.
  EXPECT_NE(form->result(), QDialog::Accepted);
}

TEST_F(TextToSpeech, ClosingWhileSynthesisingJoinsTheWorker) {
  // Fifteen characters 200 times make 3000, enough work that synthesis is still going when the
  // form is destroyed.
  text()->setPlainText(QStringLiteral("A long advert. ").repeated(200));
  form->Play();
  ASSERT_TRUE(form->Speaking());
  // Cancels and joins the worker; a worker left running would outlive the form it reports to.
  form.reset();
}

}  // namespace texttospeechtest
