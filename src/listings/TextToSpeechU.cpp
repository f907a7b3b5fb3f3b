// "Text To Speech Test": espeak-ng on a worker thread, played through a sink, events followed on
// the user interface thread.
#include "listings/TextToSpeechU.h"

#include "common/Dialogs.h"
#include "ui/OnDemandModule.h"

#include "ui_TextToSpeechU.h"

#include <QCloseEvent>
#include <QPointer>
#include <QTextCursor>
#include <QTimer>

namespace kivo {

namespace texttospeech {

// The sound output is loaded with the first speech, not with the program.
class AudioSink final : public SpeechSink {
public:
  bool start(const QByteArray &pcm, int sampleRate, QString *problem) override {
    // The engine is created once and kept for later speeches. After a failure m_output stays null,
    // so the next start tries again; meanwhile the other methods do nothing, or report 0 samples
    // and not finished.
    if (!m_output) {
      QString why;
      m_output = CreateAudioOutputEngine(&why);
      if (!m_output) {
        *problem = QStringLiteral("Sound cannot be played on this computer: ") + why;
        return false;
      }
    }
    return m_output->start(pcm, sampleRate, problem);
  }
  void pause() override {
    if (m_output)
      m_output->pause();
  }
  void resume() override {
    if (m_output)
      m_output->resume();
  }
  void stop() override {
    if (m_output)
      m_output->stop();
  }
  qint64 playedSamples() const override { return m_output ? m_output->playedSamples() : 0; }
  bool finished() const override { return m_output && m_output->finished(); }

private:
  std::unique_ptr<AudioOutputEngine> m_output;
};

}  // namespace texttospeech

std::unique_ptr<SpeechSink> MakeAudioSpeechSink() { return std::make_unique<texttospeech::AudioSink>(); }

TfrmTextToSpeech::TfrmTextToSpeech(QWidget *parent, std::unique_ptr<SpeechSink> sink)
    : QDialog(parent),
      ui(std::make_unique<Ui::TfrmTextToSpeech>()),
      m_sink(sink ? std::move(sink) : MakeAudioSpeechSink()),
      m_timer(new QTimer(this)) {
  ui->setupUi(this);
  // 20 ms matches the stretch of sound that Tick measures for the level meter, one fiftieth of a
  // second.
  m_timer->setInterval(20);
  connect(m_timer, &QTimer::timeout, this, &TfrmTextToSpeech::Tick);
  connect(ui->tbPlay, &QToolButton::clicked, this, &TfrmTextToSpeech::Play);
  connect(ui->tbPause, &QToolButton::clicked, this, &TfrmTextToSpeech::Pause);
  connect(ui->tbStop, &QToolButton::clicked, this, &TfrmTextToSpeech::Stop);
  // The selection is the word being spoken, so it stays visible while the box has no focus.
  QPalette pal = ui->reText->palette();
  pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
  pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
  ui->reText->setPalette(pal);

  progress(QStringLiteral("About to enumerate voices"));
  const QStringList voices = SpeechSynth::voices();
  ui->cbEngines->addItems(voices);
  ui->cbEngines->setCurrentIndex(DefaultSpeechVoice(voices, QLocale()));
  // Connected after the list is filled, so filling it does not trigger the slot; the call below
  // then fills the voice details once.
  connect(ui->cbEngines, &QComboBox::currentIndexChanged, this, &TfrmTextToSpeech::voiceChosen);
  voiceChosen();
  progress(QStringLiteral("Enumerated voices"));
  progress(QStringLiteral("About to check attributes"));
  ui->lRate->setText(QString::number(ui->tbRate->value()));
  ui->lVolume->setText(QString::number(ui->tbVolume->value()));
  connect(ui->tbRate, &QSlider::valueChanged, this, &TfrmTextToSpeech::rateOrVolumeMoved);
  connect(ui->tbVolume, &QSlider::valueChanged, this, &TfrmTextToSpeech::rateOrVolumeMoved);
  progress(QStringLiteral("Checked attributes"));
}

TfrmTextToSpeech::~TfrmTextToSpeech() {
  // The worker has to be joined before the members go, because destroying a std::thread that is
  // still joinable ends the program.
  cancelWorker();
  m_sink->stop();
}

void TfrmTextToSpeech::progress(const QString &line) {
  ui->lbProgress->addItem(line);
  ui->lbProgress->setCurrentRow(ui->lbProgress->count() - 1);
}

void TfrmTextToSpeech::voiceChosen() {
  ui->lbVoiceInfo->clear();
  const QString voice = ui->cbEngines->currentText();
  // Voices are listed as a name followed by a language in brackets. For "English (en-gb)" the last
  // " (" is at 7, so the name is "English", and the text from 9 without its closing bracket is
  // "en-gb". Searching from the end keeps brackets inside the name itself.
  const qsizetype open = voice.lastIndexOf(QStringLiteral(" ("));
  const QString name = open > 0 ? voice.left(open) : voice;
  const QString language = open > 0 ? voice.mid(open + 2).chopped(1) : QString();
  ui->lbVoiceInfo->addItems({QStringLiteral("Name: ") + name, QStringLiteral("Vendor: eSpeak NG"),
                             QStringLiteral("Language: ") + language, QStringLiteral("Reg key: ") + language});
}

void TfrmTextToSpeech::rateOrVolumeMoved() {
  // Rate and volume are read when synthesis starts, so sound already made cannot follow the
  // sliders. Speech stops here, and the new values apply from the next Play.
  Stop();
  ui->lRate->setText(QString::number(ui->tbRate->value()));
  ui->lVolume->setText(QString::number(ui->tbVolume->value()));
}

void TfrmTextToSpeech::Speak(const QString &text) {
  ui->reText->setPlainText(text);
  // Play returns at once because synthesis runs on the worker. Its result is queued and delivered
  // by the event loop of exec() below, which ends when the last event accepts the dialog.
  Play();
  exec();
}

void TfrmTextToSpeech::Play() {
  // While paused, Play resumes the same sound and must not start a new synthesis; while speaking
  // without a pause it does nothing.
  if (m_paused) {
    m_paused = false;
    m_sink->resume();
    return;
  }
  if (m_speaking)
    return;
  startSpeaking();
}

void TfrmTextToSpeech::Pause() {
  if (!m_speaking || m_paused)
    return;
  m_paused = true;
  m_sink->pause();
}

void TfrmTextToSpeech::cancelWorker() {
  // The flag has to be set before the join, so that the synthesis can end early; the join blocks
  // the calling thread until it does. With no worker, both steps are skipped.
  if (m_cancel)
    m_cancel->store(true);
  if (m_worker.joinable())
    m_worker.join();
}

void TfrmTextToSpeech::Stop() {
  cancelWorker();
  m_sink->stop();
  m_timer->stop();
  if (m_speaking)
    setItalic(m_sentenceStart, m_sentenceLength, false);
  m_speaking = false;
  m_paused = false;
  // Joining the worker does not remove a result it has already queued. Changing the number makes
  // that result stale: one queued for generation 1 is dropped once this makes it 2.
  ++m_generation;
}

void TfrmTextToSpeech::startSpeaking() {
  // Assigning to a std::thread that is still joinable ends the program, so the former worker is
  // joined first, even if it has long finished its work.
  cancelWorker();
  // Event positions refer to this copy of the text, which is also what the worker receives.
  m_spokenText = ui->reText->toPlainText();
  m_speaking = true;
  m_paused = false;
  m_nextEvent = 0;
  const int generation = ++m_generation;
  SpeechOptions options;
  const QString voice = ui->cbEngines->currentText();
  const qsizetype open = voice.lastIndexOf(QStringLiteral(" ("));
  // espeak-ng finds a voice by its name; the language shown beside it ("en-gb") is not always a
  // voice file's name.
  if (open > 0)
    options.voice = voice.left(open);
  options.rate = ui->tbRate->value();
  options.volume = ui->tbVolume->value();
  // Each run gets its own flag, shared with the worker, so a cancel set for an earlier run does
  // not reach this one.
  m_cancel = std::make_shared<std::atomic_bool>(false);
  QPointer<TfrmTextToSpeech> self(this);
  // The thread works on copies of the text and options and touches no widgets; everything visible
  // happens in the queued call.
  m_worker = std::thread([self, text = m_spokenText, options, cancel = m_cancel, generation] {
    SpeechResult result = SpeechSynth().synthesize(text, options, cancel.get());
    if (result.cancelled)
      return;
    // Queued to the form's thread; dropped when the form is gone or speaking started again.
    QMetaObject::invokeMethod(
        self.data(),
        [self, result, generation] {
          if (self && self->m_generation == generation)
            self->synthesised(result);
        },
        Qt::QueuedConnection);
  });
}

void TfrmTextToSpeech::synthesised(const SpeechResult &result) {
  if (!result.error.isEmpty()) {
    // Cleared before the message box, whose event loop lets the user press Play again.
    m_speaking = false;
    messageDlg(result.error, MsgType::Error, Ok);
    return;
  }
  m_result = result;
  // A sentence runs to the next one (or the text's end), without its trailing blanks.
  QList<int> starts;
  for (const SpeechEvent &e : m_result.events)
    if (e.kind == SpeechEvent::Sentence)
      starts << e.position;
  // For "Hi there. Bye." with sentences at 0 and 10, the first ends at 10 and loses the blank at
  // 9, giving length 9. The second runs to the text's end at 14, giving length 4. Taking the first
  // larger start relies on the events coming in text order.
  for (SpeechEvent &e : m_result.events) {
    if (e.kind != SpeechEvent::Sentence)
      continue;
    int end = int(m_spokenText.size());
    for (int s : starts)
      if (s > e.position) {
        end = s;
        break;
      }
    while (end > e.position && m_spokenText.at(end - 1).isSpace())
      --end;
    e.length = end - e.position;
  }
  QString problem;
  if (!m_sink->start(m_result.pcm, m_result.sampleRate, &problem)) {
    m_speaking = false;
    messageDlg(problem, MsgType::Error, Ok);
    return;
  }
  m_timer->start();
  Q_EMIT playbackStarted();
  // Handles events due at sample 0 at once instead of waiting for the first timer interval.
  Tick();
}

void TfrmTextToSpeech::Tick() {
  if (!m_speaking || m_result.sampleRate == 0)
    return;
  const qint64 played = m_sink->playedSamples();
  // Measures the last fiftieth of a second played: at 22050 samples a second, that is the 441
  // samples before the playing position.
  const int level = SpeechLevel(m_result.pcm, played - m_result.sampleRate / 50, m_result.sampleRate / 50);
  ui->pbVUMeter->setValue(level);
  ui->lVU->setText(QString::number(level));
  // Several events can fall due within one tick, so the loop catches up until it meets one that is
  // still ahead. This relies on the events being ordered by sample.
  while (m_nextEvent < m_result.events.size()) {
    const SpeechEvent &e = m_result.events.at(m_nextEvent);
    // The end waits until the sink has played everything.
    if (e.kind == SpeechEvent::EndStream ? !m_sink->finished() : e.sample > played)
      break;
    // Advanced before handling, so an event is not handled twice if its handling leads back into
    // Tick.
    ++m_nextEvent;
    handle(e);
    // The end event clears m_speaking and closes the dialog, so nothing more may be handled.
    if (!m_speaking)
      return;
  }
}

void TfrmTextToSpeech::setItalic(int position, int length, bool italic) {
  // A zero length means there is no sentence to mark, as before the first one.
  if (length <= 0)
    return;
  QTextCursor c(ui->reText->document());
  c.setPosition(position);
  c.setPosition(position + length, QTextCursor::KeepAnchor);
  QTextCharFormat f;
  f.setFontItalic(italic);
  // Merging changes just the italic property and leaves the rest of the formatting as it was.
  c.mergeCharFormat(f);
}

void TfrmTextToSpeech::handle(const SpeechEvent &e) {
  const int stream = m_generation;
  switch (e.kind) {
  case SpeechEvent::StartStream:
    progress(QStringLiteral("OnStartStream: stream %1, position: %2").arg(stream).arg(e.sample));
    ui->mePhonemes->clear();
    m_firstSentence = true;
    break;
  case SpeechEvent::Sentence:
    progress(QStringLiteral("OnSentence: stream %1, position: %2, char. pos. %3, length %4")
                 .arg(stream)
                 .arg(e.sample)
                 .arg(e.position)
                 .arg(e.length));
    // The former sentence goes back to upright before its position is overwritten, so one sentence
    // at a time is italic.
    setItalic(m_sentenceStart, m_sentenceLength, false);
    m_sentenceStart = e.position;
    m_sentenceLength = e.length;
    setItalic(m_sentenceStart, m_sentenceLength, true);
    // The line break goes before each sentence but the first, so the phoneme box neither starts
    // nor ends with an empty line.
    if (!m_firstSentence) {
      ui->mePhonemes->moveCursor(QTextCursor::End);
      ui->mePhonemes->insertPlainText(QStringLiteral("\n"));
    }
    m_firstSentence = false;
    break;
  case SpeechEvent::Word: {
    progress(QStringLiteral("OnWord: stream %1, position: %2, char. pos. %3, length %4")
                 .arg(stream)
                 .arg(e.sample)
                 .arg(e.position)
                 .arg(e.length));
    QTextCursor c = ui->reText->textCursor();
    c.setPosition(e.position);
    // Moving the position while keeping the anchor selects the word, and the selection is what
    // highlights it.
    c.setPosition(e.position + e.length, QTextCursor::KeepAnchor);
    ui->reText->setTextCursor(c);
    break;
  }
  case SpeechEvent::Phoneme:
    // Silence is left out.
    if (!e.phoneme.startsWith(u'_')) {
      ui->mePhonemes->moveCursor(QTextCursor::End);
      ui->mePhonemes->insertPlainText(e.phoneme + u' ');
    }
    break;
  case SpeechEvent::EndStream: {
    progress(QStringLiteral("OnEndStream: stream %1, position: %2").arg(stream).arg(e.sample));
    QTextCursor c = ui->reText->textCursor();
    c.clearSelection();
    ui->reText->setTextCursor(c);
    setItalic(m_sentenceStart, m_sentenceLength, false);
    // Cleared before accept(), so that Tick stops its loop on return.
    m_speaking = false;
    m_timer->stop();
    m_sink->stop();
    // Spoken to its end: the window's work is done.
    accept();
    break;
  }
  }
}

void TfrmTextToSpeech::closeEvent(QCloseEvent *event) {
  // Stopping twice does no harm: if closing also leads to reject(), the second call finds no
  // worker and no italic sentence to undo.
  Stop();
  QDialog::closeEvent(event);
}

void TfrmTextToSpeech::reject() {
  // Escape arrives here without a close event, so the speech has to be stopped in this place too.
  Stop();
  QDialog::reject();
}

}  // namespace kivo

#include "moc_TextToSpeechU.cpp"
