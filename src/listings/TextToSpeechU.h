// "Text To Speech Test": speaks a text through espeak-ng, marks the sentence being spoken in
// italics and selects the word, lists the events and phonemes, shows the sound level, and closes
// itself once the text has been spoken to its end.
//
//   TfrmTextToSpeech form;
//   form.Speak(advertText);   // modal; returns when spoken or closed
//
// Synthesis runs on a worker thread; the events are released on this thread as the played
// position reaches them. Stop, a rate or volume change and closing cancel the worker and wait
// for it.
#pragma once

#include "speech/SpeechSynth.h"

#include <QDialog>
#include <QTextCharFormat>

#include <atomic>
#include <memory>
#include <thread>

namespace Ui {
class TfrmTextToSpeech;
}
class QTimer;

namespace kivo {

// Where the samples are played; tests drive the played position themselves.
class SpeechSink {
public:
  virtual ~SpeechSink() = default;
  // False, with the reason, when nothing can be played.
  virtual bool start(const QByteArray &pcm, int sampleRate, QString *problem) = 0;
  virtual void pause() = 0;
  virtual void resume() = 0;
  virtual void stop() = 0;
  virtual qint64 playedSamples() const = 0;
  // All samples played.
  virtual bool finished() const = 0;
};
// The sound card through Qt Multimedia.
std::unique_ptr<SpeechSink> MakeAudioSpeechSink();

class TfrmTextToSpeech : public QDialog {
  Q_OBJECT
public:
  explicit TfrmTextToSpeech(QWidget *parent = nullptr, std::unique_ptr<SpeechSink> sink = {});
  ~TfrmTextToSpeech() override;

  Ui::TfrmTextToSpeech *form() const { return ui.get(); }
  // Puts the text in, starts speaking and shows the form modally.
  void Speak(const QString &text);

  void Play();
  void Pause();
  void Stop();
  // One step of following the played position (the form's timer calls it).
  void Tick();
  bool Speaking() const { return m_speaking; }
  bool Paused() const { return m_paused; }

Q_SIGNALS:
  // The worker's samples are being played.
  void playbackStarted();

protected:
  void closeEvent(QCloseEvent *event) override;
  void reject() override;

private:
  void startSpeaking();
  void synthesised(const SpeechResult &result);
  void cancelWorker();
  void handle(const SpeechEvent &event);
  void setItalic(int position, int length, bool italic);
  void progress(const QString &line);
  void voiceChosen();
  void rateOrVolumeMoved();

  std::unique_ptr<Ui::TfrmTextToSpeech> ui;
  std::unique_ptr<SpeechSink> m_sink;
  QTimer *m_timer = nullptr;
  std::thread m_worker;
  std::shared_ptr<std::atomic_bool> m_cancel;
  SpeechResult m_result;
  int m_nextEvent = 0;
  bool m_speaking = false;
  bool m_paused = false;
  bool m_firstSentence = true;
  int m_sentenceStart = 0;
  int m_sentenceLength = 0;
  QString m_spokenText;
  int m_generation = 0;
};

}  // namespace kivo
