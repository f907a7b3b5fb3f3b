// Loading the modules of the rarely used pages.
#include "ui/OnDemandModule.h"

namespace kivo {

// Resolves each engine factory by its exported C name through OnDemandSymbol, then calls it
// through a pointer cast to the signature written here. The cast is unchecked, so that signature
// must match the module's export exactly. A null symbol yields a null engine.
WebPageEngine *CreateWebPageEngine(QWidget *parent, QString *problem) {
  using Factory = WebPageEngine *(*)(QWidget *, QString *);
  auto factory =
      reinterpret_cast<Factory>(OnDemandSymbol(QStringLiteral("kivo_webpage"), "kivo_create_web_page", problem));
  return factory ? factory(parent, problem) : nullptr;
}

VideoEngine *CreateVideoEngine(QWidget *parent, QString *problem) {
  using Factory = VideoEngine *(*)(QWidget *, QString *);
  auto factory = reinterpret_cast<Factory>(OnDemandSymbol(QStringLiteral("kivo_media"), "kivo_create_video", problem));
  return factory ? factory(parent, problem) : nullptr;
}

std::unique_ptr<AudioOutputEngine> CreateAudioOutputEngine(QString *problem) {
  using Factory = AudioOutputEngine *(*)();
  auto factory =
      reinterpret_cast<Factory>(OnDemandSymbol(QStringLiteral("kivo_media"), "kivo_create_audio_output", problem));
  // This factory takes no parent, so the returned pointer is the sole owner.
  return std::unique_ptr<AudioOutputEngine>(factory ? factory() : nullptr);
}

}  // namespace kivo
