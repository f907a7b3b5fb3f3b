// The on-screen dialogs service: Qt's message, input and file dialogs plus registered custom forms.
#include "ui/WidgetDialogs.h"

#include "ui/TaskError.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>
#include <exception>

namespace kivo {

namespace {

QHash<QString, PromptFormHandler> &formRegistry() {
  static QHash<QString, PromptFormHandler> registry;
  return registry;
}

bool isBuiltInKind(const QString &kind) {
  static const QStringList builtIn{QStringLiteral("message"), QStringLiteral("input"),    QStringLiteral("password"),
                                   QStringLiteral("folder"),  QStringLiteral("openFile"), QStringLiteral("openFiles"),
                                   QStringLiteral("saveFile")};
  return builtIn.contains(kind);
}

// Our buttons and Qt's standard ones, in the order the old dialogs laid them out. "All" has no
// standard counterpart and is added as a plain button.
struct ButtonMap {
  DlgButton ours;
  QMessageBox::StandardButton qt;
};
constexpr ButtonMap kButtons[] = {
    {Yes, QMessageBox::Yes},         {No, QMessageBox::No},
    {Ok, QMessageBox::Ok},           {Cancel, QMessageBox::Cancel},
    {Abort, QMessageBox::Abort},     {Retry, QMessageBox::Retry},
    {Ignore, QMessageBox::Ignore},   {YesToAll, QMessageBox::YesToAll},
    {NoToAll, QMessageBox::NoToAll}, {Close, QMessageBox::Close},
    {Help, QMessageBox::Help},
};

// A message belongs to the window in front. Under a modal window that is the modal window itself,
// unless the user works in a window of its own (a report preview opened from Report Selection):
// that window takes input, and a message parented to the modal window would bring the modal window
// up over it.
QWidget *dialogParent() {
  QWidget *active = QApplication::activeWindow();
  QWidget *modal = QApplication::activeModalWidget();
  if (!modal)
    return active;
  for (QWidget *w = active; w; w = w->parentWidget())
    if (w == modal)
      return active;
  return modal;
}

QMessageBox::Icon iconFor(MsgType type) {
  switch (type) {
  case MsgType::Information: return QMessageBox::Information;
  case MsgType::Warning: return QMessageBox::Warning;
  case MsgType::Error: return QMessageBox::Critical;
  case MsgType::Confirmation: return QMessageBox::Question;
  case MsgType::Custom: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

void registerPromptForm(const QString &kind, PromptFormHandler handler) {
  if (isBuiltInKind(kind)) {
    qWarning().noquote() << "Refusing to replace the built-in prompt kind" << kind;
    return;
  }
  if (handler)
    formRegistry().insert(kind, std::move(handler));
  else
    formRegistry().remove(kind);
}

bool hasPromptForm(const QString &kind) { return formRegistry().contains(kind); }

QString WidgetDialogs::defaultCaption(MsgType type) {
  switch (type) {
  case MsgType::Information: return QStringLiteral("Information");
  case MsgType::Warning: return QStringLiteral("Warning");
  case MsgType::Error: return QStringLiteral("Error");
  case MsgType::Confirmation: return QStringLiteral("Confirm");
  case MsgType::Custom: break;
  }
  return QApplication::applicationDisplayName();
}

DlgButton WidgetDialogs::defaultButtonFor(DlgButtons buttons) {
  if (buttons & Ok)
    return Ok;
  if (buttons & Yes)
    return Yes;
  if (buttons & Retry)
    return Retry;
  for (const ButtonMap &b : kButtons)
    if (buttons & b.ours)
      return b.ours;
  return (buttons & All) ? All : Ok;
}

DlgButton WidgetDialogs::escapeButtonFor(DlgButtons buttons) {
  if (buttons & Cancel)
    return Cancel;
  if (buttons & No)
    return No;
  if (buttons & Ok)
    return Ok;
  // Abort/Retry/Ignore and other sets without an obvious way out: closing the box means Cancel,
  // which none of the set's buttons would have answered.
  return Cancel;
}

QString WidgetDialogs::qtFileFilter(const QString &filter) {
  if (!filter.contains(QLatin1Char('|')))
    return filter;
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts.at(i + 1).trimmed();
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    QString desc = parts.at(i).trimmed();
    // "Text files (*.txt)|*.txt": the description already shows its patterns, and Qt reads the
    // last parentheses as the pattern list, so they are replaced rather than doubled.
    const qsizetype open = desc.lastIndexOf(QLatin1Char('('));
    if (open > 0 && desc.endsWith(QLatin1Char(')')))
      desc = desc.left(open).trimmed();
    out << QStringLiteral("%1 (%2)").arg(desc, patterns);
  }
  return out.join(QStringLiteral(";;"));
}

QString WidgetDialogs::nameFilterFor(const QString &qtFilter, const QString &fileName) {
  if (fileName.isEmpty())
    return {};
  for (const QString &entry : qtFilter.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
    const qsizetype open = entry.lastIndexOf(QLatin1Char('('));
    const QString patterns = open >= 0 ? entry.mid(open + 1).chopped(entry.endsWith(QLatin1Char(')')) ? 1 : 0) : entry;
    for (const QString &pattern : patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      // "*.*" takes every name; it only wins when no narrower entry does (it usually comes last).
      if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*"))
        continue;
      const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                                  QRegularExpression::CaseInsensitiveOption);
      if (re.match(fileName).hasMatch())
        return entry;
    }
  }
  return {};
}

Answer WidgetDialogs::ask(const Prompt &p) {
  try {
    QWidget *parent = dialogParent();
    if (p.kind == QLatin1String("message"))
      return message(p, parent);
    if (p.kind == QLatin1String("input"))
      return input(p, parent, false);
    if (p.kind == QLatin1String("password"))
      return input(p, parent, true);
    if (isBuiltInKind(p.kind))
      return file(p, parent);
    const auto it = formRegistry().constFind(p.kind);
    if (it != formRegistry().constEnd()) {
      const PromptFormHandler handler = it.value();  // a copy: the handler may re-register forms
      return handler(p, parent);
    }
    qWarning().noquote() << "No form is registered for the prompt" << p.kind << p.caption << p.text;
  } catch (const std::exception &e) {
    qWarning().noquote() << "Prompt" << p.kind << "failed:" << e.what();
  } catch (...) {
    qWarning().noquote() << "Prompt" << p.kind << "failed";
  }
  return Answer{};
}

Answer WidgetDialogs::message(const Prompt &p, QWidget *parent) {
  QMessageBox box(parent);
  box.setIcon(iconFor(p.type));
  box.setWindowTitle(p.caption.isEmpty() ? defaultCaption(p.type) : p.caption);
  box.setText(p.text);
  box.setTextFormat(Qt::PlainText);
  // An error's detail (showTaskError) waits behind "Show Details...".
  const QString detail = p.fields.value(QString::fromLatin1(kErrorDetailField)).toString();
  if (!detail.isEmpty())
    box.setDetailedText(detail);

  const DlgButtons buttons = p.buttons == NoButton ? DlgButtons(Ok) : p.buttons;
  QHash<QAbstractButton *, DlgButton> answers;
  for (const ButtonMap &b : kButtons)
    if (buttons & b.ours)
      answers.insert(box.addButton(b.qt), b.ours);
  if (buttons & All)
    answers.insert(box.addButton(QStringLiteral("&All"), QMessageBox::AcceptRole), All);

  const DlgButton def =
      (p.defaultButton != NoButton && (buttons & p.defaultButton)) ? p.defaultButton : defaultButtonFor(buttons);
  const DlgButton esc = escapeButtonFor(buttons);
  for (auto it = answers.cbegin(); it != answers.cend(); ++it) {
    if (it.value() == def)
      box.setDefaultButton(qobject_cast<QPushButton *>(it.key()));
    if (it.value() == esc)
      box.setEscapeButton(it.key());
  }

  box.exec();
  Answer a;
  a.button = answers.value(box.clickedButton(), esc);
  return a;
}

// An input box shows at least this many characters.
constexpr int kWidgetDialogsInputChars = 60;

Answer WidgetDialogs::input(const Prompt &p, QWidget *parent, bool password) {
  QInputDialog dlg(parent);
  dlg.setInputMode(QInputDialog::TextInput);
  dlg.setWindowTitle(p.caption);
  dlg.setLabelText(p.text);
  dlg.setTextValue(p.value);
  dlg.setTextEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
  // Wide enough to show what is proposed (a data folder's path, say) and a path of a usual
  // length typed over it, within the screen.
  if (auto *edit = dlg.findChild<QLineEdit *>()) {
    const QFontMetrics metrics(edit->font());
    int wanted = std::max(metrics.horizontalAdvance(p.value), metrics.averageCharWidth() * kWidgetDialogsInputChars) +
                 metrics.averageCharWidth() * 4;
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
      wanted = std::min(wanted, screen->availableGeometry().width() * 4 / 5);
    edit->setMinimumWidth(wanted);
  }
  Answer a;
  if (dlg.exec() == QDialog::Accepted) {
    a.button = Ok;
    a.value = dlg.textValue();
  }
  return a;
}

Answer WidgetDialogs::file(const Prompt &p, QWidget *parent) {
  QFileDialog dlg(parent, p.caption);
  const QString filter = qtFileFilter(p.filter);
  if (!filter.isEmpty())
    dlg.setNameFilter(filter);
  const QFileInfo proposed(p.value);
  if (p.kind == QLatin1String("folder")) {
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly, true);
    if (!p.value.isEmpty())
      dlg.setDirectory(p.value);
  } else {
    if (p.kind == QLatin1String("saveFile")) {
      dlg.setAcceptMode(QFileDialog::AcceptSave);
      dlg.setFileMode(QFileDialog::AnyFile);
    } else {
      dlg.setFileMode(p.kind == QLatin1String("openFiles") ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    if (!p.value.isEmpty()) {
      if (proposed.isDir()) {
        dlg.setDirectory(p.value);
      } else if (p.kind != QLatin1String("saveFile") && !proposed.exists()) {
        // A proposed place to open from that is missing (a "Documents" folder never made): start
        // in the nearest folder that exists rather than typing its name in as a file name.
        QString nearest = proposed.absoluteFilePath();
        while (!QFileInfo(nearest).isDir() && nearest != QDir::rootPath())
          nearest = QFileInfo(nearest).absolutePath();
        dlg.setDirectory(nearest);
      } else {
        if (!proposed.path().isEmpty())
          dlg.setDirectory(proposed.path());
        dlg.selectFile(proposed.fileName());
        const QString chosen = nameFilterFor(filter, proposed.fileName());
        if (!chosen.isEmpty())
          dlg.selectNameFilter(chosen);
      }
    }
  }
  Answer a;
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
    return a;
  a.button = Ok;
  a.values = dlg.selectedFiles();
  a.value = a.values.constFirst();
  return a;
}

void installWidgetDialogs() {
  static WidgetDialogs service;
  setDialogs(&service);
}

}  // namespace kivo
