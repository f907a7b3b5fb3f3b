// Text to speech through the espeak-ng synthesiser: the spoken samples (16-bit mono) with the
// events that mark where each sentence, word and phoneme begins in the samples and in the text.
// Synthesis runs where it is called (a worker thread for a window); it can be cancelled from any
// thread and stops within one block of samples. espeak-ng keeps one global state, so one
// synthesis runs at a time in the process (others wait).
//
//   SpeechSynth synth;
//   SpeechResult r = synth.synthesize("Three bedrooms. Sea views.", {});
//   WriteWav(file, r);   // or play r.pcm and release r.events as the played sample passes them
#pragma once

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <atomic>

namespace kivo {

struct SpeechEvent {
  enum Kind { StartStream, Sentence, Word, Phoneme, EndStream };
  Kind kind = StartStream;
  qint64 sample = 0;  // where in the samples it begins
  int position = 0;   // Sentence, Word: index into the text (QString units)
  int length = 0;     // Word: length in the text (QString units)
  QString phoneme;    // Phoneme: espeak-ng's name for it
};

struct SpeechOptions {
  QString voice = QStringLiteral("en");
  int rate = 0;      // -10..10 around the normal pace
  int volume = 100;  // 0..100
};

struct SpeechResult {
  QByteArray pcm;  // 16-bit signed little-endian mono
  int sampleRate = 0;
  QList<SpeechEvent> events;
  bool cancelled = false;
  QString error;  // no voice data, unknown voice, ...; empty on success
};

// The rate -10..10 as espeak-ng's words a minute (0 is its normal 175).
int SpeechWordsPerMinute(int rate);

class SpeechSynth {
public:
  // The voices installed, as "name (language)", sorted; empty when there is no voice data.
  static QStringList voices();
  // Speaks the text into samples. `cancel` (when given) is polled between blocks.
  SpeechResult synthesize(const QString &text, const SpeechOptions &options,
                          const std::atomic_bool *cancel = nullptr) const;
};

// Which of `voices` (as SpeechSynth::voices() lists them, "name (language)") to offer first: the
// English of `locale`'s country ("en-nz" for New Zealand), else plain English ("en"), else
// espeak-ng's own English ("en-gb"), else any English voice; 0 when none is English.
int DefaultSpeechVoice(const QStringList &voices, const QLocale &locale);

// The level 0..100 of a block of samples (its peak against full scale).
int SpeechLevel(const QByteArray &pcm, qint64 fromSample, qint64 samples);
// A RIFF/WAVE file of the samples (PCM, 16 bits, mono).
QByteArray WavBytes(const QByteArray &pcm, int sampleRate);

}  // namespace kivo
