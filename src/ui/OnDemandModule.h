// Modules loaded when a page first needs them: the browser engine of the map page and the sound
// and video of the Learning Centre live in shared modules of their own, so the program neither
// links nor starts them before the main menu shows.
//
//   QString problem;
//   WebPageEngine *page = CreateWebPageEngine(placeholder, &problem);   // owned by placeholder
//   if (!page) show(problem);                                           // e.g. "... cannot be loaded"
//
// Modules are found and loaded as db/ModuleLoader.h says. Each of these exports plain C factories
// that return objects of the header-only interfaces below, so it needs nothing of the program but
// Qt itself.
#pragma once

#include "db/ModuleLoader.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

class QMediaPlayer;
class QWidget;

namespace kivo {

// An embedded web page. The widget is created inside the parent given to the factory (with the
// objectName "WebBrowser1") and lives as long as that parent; so does the engine object.
class WebPageEngine {
public:
  virtual ~WebPageEngine() = default;
  virtual QWidget *widget() const = 0;
  virtual void setUrl(const QUrl &url) = 0;
  virtual QUrl url() const = 0;
  virtual void back() = 0;
  // `done` is called later with the script's value, unless the page is gone by then.
  virtual void runJavaScript(const QString &script, const std::function<void(const QVariant &)> &done) = 0;

  std::function<void()> onLoadStarted;
  std::function<void(int)> onLoadProgress;
  std::function<void(bool)> onLoadFinished;
  // The engine could not go on with the page (its page process ended): the reason, in words.
  std::function<void(const QString &)> onFailure;
};

// A video player showing in a widget of its own, inside the parent given to the factory; the
// player object lives as long as that parent.
class VideoEngine {
public:
  virtual ~VideoEngine() = default;
  virtual QWidget *videoWidget() const = 0;
  virtual QMediaPlayer *mediaPlayer() const = 0;
  virtual void setSource(const QUrl &url) = 0;
  // Loaded far enough to know its length.
  virtual bool loaded() const = 0;
  virtual bool playing() const = 0;
  virtual qint64 position() const = 0;
  virtual qint64 duration() const = 0;
  // Frames a second as the clip says; 0 when it does not.
  virtual double frameRate() const = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void setPosition(qint64 ms) = 0;

  // The position, the state or the clip changed.
  std::function<void()> onChanged;
  std::function<void(const QString &)> onError;
};

// 16-bit mono samples played on the default sound output.
class AudioOutputEngine {
public:
  virtual ~AudioOutputEngine() = default;
  // False, with the reason, when nothing can be played.
  virtual bool start(const QByteArray &pcm, int sampleRate, QString *problem) = 0;
  virtual void pause() = 0;
  virtual void resume() = 0;
  virtual void stop() = 0;
  virtual qint64 playedSamples() const = 0;
  virtual bool finished() const = 0;
};

// nullptr with the reason when the module cannot be loaded.
WebPageEngine *CreateWebPageEngine(QWidget *parent, QString *problem);
VideoEngine *CreateVideoEngine(QWidget *parent, QString *problem);
std::unique_ptr<AudioOutputEngine> CreateAudioOutputEngine(QString *problem);

}  // namespace kivo
