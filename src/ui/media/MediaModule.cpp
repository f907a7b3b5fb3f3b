// Sound and video, loaded when the Learning Centre's player or Read Aloud first needs them.
#include "ui/OnDemandModule.h"

#include <QAudioFormat>
#include <QAudioOutput>
#include <QAudioSink>
#include <QBuffer>
#include <QLayout>
#include <QMediaDevices>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QVideoWidget>

#include <algorithm>

namespace kivo::media {

// Wraps Qt Multimedia behind two engine interfaces, one for video and one for speaking raw
// samples, which callers get from the exported functions at the end. Video passes its calls on to
// a QMediaPlayer and reports position, status and playback changes through onChanged, and failures
// through onError; either may be unset. AudioOutput plays one block of samples at a time from a
// memory buffer.
class Video final : public QObject, public VideoEngine {
public:
  explicit Video(QWidget *parent)
      : QObject(parent), m_player(new QMediaPlayer(this)), m_video(new QVideoWidget(parent)) {
    m_player->setVideoOutput(m_video);
    m_player->setAudioOutput(new QAudioOutput(this));
    const auto changed = [this] {
      if (onChanged)
        onChanged();
    };
    connect(m_player, &QMediaPlayer::positionChanged, this, changed);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, changed);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, changed);
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &text) {
      if (onError)
        onError(text);
    });
  }

  QWidget *videoWidget() const override { return m_video; }
  QMediaPlayer *mediaPlayer() const override { return m_player; }
  void setSource(const QUrl &url) override { m_player->setSource(url); }
  bool loaded() const override {
    // A loaded status alone is not enough: a medium without a known duration still counts as not
    // loaded.
    switch (m_player->mediaStatus()) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
    case QMediaPlayer::EndOfMedia: return m_player->duration() > 0;
    default: return false;
    }
  }
  bool playing() const override { return m_player->playbackState() == QMediaPlayer::PlayingState; }
  qint64 position() const override { return m_player->position(); }
  qint64 duration() const override { return m_player->duration(); }
  double frameRate() const override {
    const QVariant rate = m_player->metaData().value(QMediaMetaData::VideoFrameRate);
    // Zero means that the medium does not state its frame rate.
    return rate.isValid() ? rate.toDouble() : 0.0;
  }
  void play() override { m_player->play(); }
  void pause() override { m_player->pause(); }
  void setPosition(qint64 ms) override { m_player->setPosition(ms); }

private:
  QMediaPlayer *m_player;
  QVideoWidget *m_video;
};

class AudioOutput final : public AudioOutputEngine {
public:
  // Members are destroyed in reverse order, the buffer before the sink that reads from it, so the
  // sink has to be gone first.
  ~AudioOutput() override { stop(); }
  bool start(const QByteArray &pcm, int sampleRate, QString *problem) override {
    // Ends earlier playback and closes the buffer; QBuffer refuses new data while it is open.
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
      *problem = QStringLiteral("No sound device is available to speak on.");
      return false;
    }
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    m_rate = sampleRate;
    // Mono 16-bit samples take two bytes each: 48000 bytes are 24000 samples.
    m_total = pcm.size() / 2;
    m_buffer.setData(pcm);
    m_buffer.open(QIODevice::ReadOnly);
    m_sink = std::make_unique<QAudioSink>(device, format);
    // The sink pulls from the buffer as it plays, so the buffer must stay open until stop.
    m_sink->start(&m_buffer);
    if (m_sink->error() != QAudio::NoError) {
      *problem = QStringLiteral("The sound device could not be opened.");
      stop();
      return false;
    }
    return true;
  }
  void pause() override {
    if (m_sink)
      m_sink->suspend();
  }
  void resume() override {
    if (m_sink)
      m_sink->resume();
  }
  void stop() override {
    if (m_sink)
      m_sink->stop();
    m_sink.reset();
    m_buffer.close();
  }
  qint64 playedSamples() const override {
    // At 22050 samples a second, 1500000 microseconds give 33075 samples; the cap keeps the count
    // within the block.
    return m_sink ? std::min<qint64>(m_sink->processedUSecs() * m_rate / 1000000, m_total) : 0;
  }
  // An idle sink may only be short of data, so the buffer must be at its end too. After stop this
  // is false.
  bool finished() const override { return m_sink && m_buffer.atEnd() && m_sink->state() == QAudio::IdleState; }

private:
  std::unique_ptr<QAudioSink> m_sink;
  QBuffer m_buffer;
  int m_rate = 0;
  qint64 m_total = 0;
};

}  // namespace kivo::media

// The window given as parent owns the returned object. Problem may be null here.
extern "C" Q_DECL_EXPORT kivo::VideoEngine *kivo_create_video(QWidget *parent, QString *problem) {
  if (!parent) {
    if (problem)
      *problem = QStringLiteral("A video needs a window to show in.");
    return nullptr;
  }
  return new kivo::media::Video(parent);
}

// Has no parent, so the caller must delete it.
extern "C" Q_DECL_EXPORT kivo::AudioOutputEngine *kivo_create_audio_output() { return new kivo::media::AudioOutput; }
