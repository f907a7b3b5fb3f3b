// espeak-ng in synchronous mode: samples and events collected through its callback.
//
// The synthesiser is loaded with the first synthesis, not linked: it brings the sound libraries
// (PulseAudio, ALSA and a dozen codecs) that few users need in a day, and the program would load
// and set them all up before its main menu.
#include "speech/SpeechSynth.h"

#include <espeak-ng/speak_lib.h>

#include <QLibrary>
#include <QtEndian>

#include <algorithm>
#include <mutex>
#include <vector>

namespace kivo {

namespace speechsynth {

std::mutex &engineLock() {
  static std::mutex lock;
  return lock;
}

// The library's functions this unit calls, resolved once; all null when it cannot be loaded.
struct Engine {
  decltype(&espeak_Initialize) Initialize = nullptr;
  decltype(&espeak_ListVoices) ListVoices = nullptr;
  decltype(&espeak_SetVoiceByName) SetVoiceByName = nullptr;
  decltype(&espeak_SetParameter) SetParameter = nullptr;
  decltype(&espeak_SetSynthCallback) SetSynthCallback = nullptr;
  decltype(&espeak_Synth) Synth = nullptr;
  QString problem;  // why it is not there
  bool loaded() const { return Synth != nullptr; }
};

const Engine &engine() {
  static const Engine loaded = [] {
    Engine e;
    QLibrary library(QStringLiteral("espeak-ng"), 1);
    if (!library.load()) {
      e.problem = QStringLiteral("The speech synthesiser (espeak-ng) cannot be loaded: ") + library.errorString();
      return e;
    }
    Engine found;
    found.Initialize = reinterpret_cast<decltype(found.Initialize)>(library.resolve("espeak_Initialize"));
    found.ListVoices = reinterpret_cast<decltype(found.ListVoices)>(library.resolve("espeak_ListVoices"));
    found.SetVoiceByName = reinterpret_cast<decltype(found.SetVoiceByName)>(library.resolve("espeak_SetVoiceByName"));
    found.SetParameter = reinterpret_cast<decltype(found.SetParameter)>(library.resolve("espeak_SetParameter"));
    found.SetSynthCallback =
        reinterpret_cast<decltype(found.SetSynthCallback)>(library.resolve("espeak_SetSynthCallback"));
    found.Synth = reinterpret_cast<decltype(found.Synth)>(library.resolve("espeak_Synth"));
    if (!found.Initialize || !found.ListVoices || !found.SetVoiceByName || !found.SetParameter ||
        !found.SetSynthCallback || !found.Synth) {
      e.problem = QStringLiteral(
          "The speech synthesiser (espeak-ng) on this computer is not a version this "
          "program can use.");
      return e;
    }
    // Stays loaded for the rest of the run (the library object only forgets it).
    return found;
  }();
  return loaded;
}

// The engine is set up once; the answer is its sample rate, 0 when it cannot speak.
int engineRate() {
  static int rate = [] {
    if (!engine().loaded())
      return 0;
    const int r = engine().Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 200, nullptr,
                                      espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_DONT_EXIT);
    return r > 0 ? r : 0;
  }();
  return rate;
}

struct Collect {
  SpeechResult *result = nullptr;
  const std::atomic_bool *cancel = nullptr;
  // Code point index (as espeak-ng counts, from 1) to QString index.
  const std::vector<int> *units = nullptr;
  int textSize = 0;
  // Code point `codePoint` (from 1) as a QString index; past the last one: the text's size.
  int toIndex(int codePoint) const {
    const int i = std::max(codePoint - 1, 0);
    return i < int(units->size()) ? (*units)[i] : textSize;
  }
};

int callback(short *wav, int samples, espeak_EVENT *events) {
  if (!events)
    return 0;
  auto *c = static_cast<Collect *>(events->user_data);
  if (!c)
    return 0;
  for (espeak_EVENT *e = events; e->type != espeakEVENT_LIST_TERMINATED; ++e) {
    SpeechEvent ev;
    ev.sample = qint64(e->audio_position) * c->result->sampleRate / 1000;
    switch (e->type) {
    case espeakEVENT_SENTENCE:
      ev.kind = SpeechEvent::Sentence;
      ev.position = c->toIndex(e->text_position);
      break;
    case espeakEVENT_WORD: {
      ev.kind = SpeechEvent::Word;
      ev.position = c->toIndex(e->text_position);
      ev.length = c->toIndex(e->text_position + e->length) - ev.position;
      break;
    }
    case espeakEVENT_PHONEME:
      ev.kind = SpeechEvent::Phoneme;
      ev.phoneme = QString::fromUtf8(e->id.string, int(strnlen(e->id.string, sizeof e->id.string)));
      break;
    default: continue;
    }
    c->result->events << ev;
  }
  if (wav && samples > 0)
    c->result->pcm.append(reinterpret_cast<const char *>(wav), qsizetype(samples) * 2);
  return c->cancel && c->cancel->load() ? 1 : 0;
}

}  // namespace speechsynth

int SpeechWordsPerMinute(int rate) {
  rate = std::clamp(rate, -10, 10);
  // Spread -10..10 over espeak-ng's useful range with 0 at its normal pace.
  return rate < 0 ? espeakRATE_NORMAL + rate * (espeakRATE_NORMAL - espeakRATE_MINIMUM) / 10
                  : espeakRATE_NORMAL + rate * (espeakRATE_MAXIMUM - espeakRATE_NORMAL) / 10;
}

QStringList SpeechSynth::voices() {
  std::lock_guard<std::mutex> guard(speechsynth::engineLock());
  QStringList out;
  if (speechsynth::engineRate() == 0)
    return out;
  const espeak_VOICE **list = speechsynth::engine().ListVoices(nullptr);
  for (int i = 0; list && list[i]; ++i) {
    const char *languages = list[i]->languages;
    // The languages field is a priority byte followed by a name.
    const QString language = languages && languages[0] ? QString::fromUtf8(languages + 1) : QString();
    out << QString::fromUtf8(list[i]->name) + QStringLiteral(" (") + language + u')';
  }
  out.sort(Qt::CaseInsensitive);
  return out;
}

int DefaultSpeechVoice(const QStringList &voices, const QLocale &locale) {
  // The language is the text in the last brackets.
  QStringList languages;
  for (const QString &voice : voices) {
    const qsizetype open = voice.lastIndexOf(QStringLiteral(" ("));
    languages << (open >= 0 && voice.endsWith(u')') ? voice.mid(open + 2).chopped(1).toLower() : QString());
  }
  const QString country = QLocale::territoryToCode(locale.territory()).toLower();
  QStringList wanted;
  if (!country.isEmpty())
    wanted << QStringLiteral("en-") + country;
  wanted << QStringLiteral("en") << QStringLiteral("en-gb");
  for (const QString &language : wanted) {
    const qsizetype at = languages.indexOf(language);
    if (at >= 0)
      return int(at);
  }
  for (qsizetype i = 0; i < languages.size(); ++i)
    if (languages[i].startsWith(QLatin1String("en-")))
      return int(i);
  return 0;
}

SpeechResult SpeechSynth::synthesize(const QString &text, const SpeechOptions &options,
                                     const std::atomic_bool *cancel) const {
  SpeechResult result;
  std::lock_guard<std::mutex> guard(speechsynth::engineLock());
  result.sampleRate = speechsynth::engineRate();
  if (result.sampleRate == 0) {
    result.error = speechsynth::engine().loaded() ? QStringLiteral("No speech voices are installed (espeak-ng-data).")
                                                  : speechsynth::engine().problem;
    return result;
  }
  const speechsynth::Engine &espeak = speechsynth::engine();
  if (espeak.SetVoiceByName(options.voice.toUtf8().constData()) != EE_OK) {
    result.error = QStringLiteral("The voice \"") + options.voice + QStringLiteral("\" is not installed.");
    return result;
  }
  espeak.SetParameter(espeakRATE, SpeechWordsPerMinute(options.rate), 0);
  espeak.SetParameter(espeakVOLUME, std::clamp(options.volume, 0, 100), 0);
  espeak.SetSynthCallback(&speechsynth::callback);

  // espeak-ng counts code points from 1; events are turned into QString indexes.
  std::vector<int> units;
  for (int i = 0; i < text.size(); ++i) {
    units.push_back(i);
    if (text.at(i).isHighSurrogate() && i + 1 < text.size())
      ++i;
  }
  speechsynth::Collect collect{&result, cancel, &units, int(text.size())};
  result.events << SpeechEvent{SpeechEvent::StartStream, 0, 0, 0, {}};
  const QByteArray utf8 = text.toUtf8();
  unsigned int id = 0;
  const espeak_ERROR err =
      espeak.Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, &id, &collect);
  espeak.SetSynthCallback(nullptr);
  if (err != EE_OK)
    result.error = QStringLiteral("The speech engine refused the text.");
  result.cancelled = cancel && cancel->load();
  result.events << SpeechEvent{SpeechEvent::EndStream, result.pcm.size() / 2, 0, 0, {}};
  std::stable_sort(result.events.begin(), result.events.end(),
                   [](const SpeechEvent &a, const SpeechEvent &b) { return a.sample < b.sample; });
  return result;
}

int SpeechLevel(const QByteArray &pcm, qint64 fromSample, qint64 samples) {
  const qint64 total = pcm.size() / 2;
  const qint64 from = std::clamp<qint64>(fromSample, 0, total);
  const qint64 to = std::clamp<qint64>(fromSample + samples, 0, total);
  int peak = 0;
  const auto *data = reinterpret_cast<const uchar *>(pcm.constData());
  for (qint64 i = from; i < to; ++i)
    peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(data + 2 * i))));
  return peak * 100 / 32768;
}

QByteArray WavBytes(const QByteArray &pcm, int sampleRate) {
  QByteArray out;
  auto u32 = [&out](quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
  };
  auto u16 = [&out](quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
  };
  out.append("RIFF");
  u32(quint32(36 + pcm.size()));
  out.append("WAVEfmt ");
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(quint32(sampleRate));
  u32(quint32(sampleRate) * 2);
  u16(2);
  u16(16);
  out.append("data");
  u32(quint32(pcm.size()));
  out.append(pcm);
  return out;
}

}  // namespace kivo
