// Merge fields: the standard field {\field{\*\fldinst MERGEFIELD name}{\fldrslt «name»}} that Word
// and LibreOffice edit, held in a text document as one atomic object. It shows «name» while the
// insert points are shown, and its value once merged.
#pragma once

#include <QString>
#include <QStringList>
#include <QTextCharFormat>

#include <functional>
#include <optional>

class QTextCursor;
class QTextDocument;

namespace kivo {

// The object type of a merge field's character.
constexpr int kMergeFieldObject = QTextFormat::UserObject + 0x52;

enum MergeFieldProperty {
  kMergeFieldNameProperty = QTextFormat::UserProperty + 0x5400,  // QString
  kMergeFieldInstructionProperty,                                // QString: the whole instruction, switches kept
  kMergeFieldValueProperty,                                      // QString: the merged value, when merged
};

// The instruction of a field if it is a merge field ("MERGEFIELD" in any case, the name quoted or
// not): its name; nullopt otherwise.
std::optional<QString> mergeFieldNameOf(const QString &instruction);
// The instruction for a new field of that name (quoted when it holds blanks or quotes).
QString mergeFieldInstruction(const QString &name);

bool isMergeField(const QTextFormat &format);
QString mergeFieldName(const QTextFormat &format);
// The format of a merge field on the text format `base`.
QTextCharFormat mergeFieldFormat(const QString &name, const QString &instruction = QString(),
                                 const QTextCharFormat &base = QTextCharFormat());
// Inserts a merge field at the cursor, in the cursor's character format.
void insertMergeField(QTextCursor &cursor, const QString &name);
// The names of the document's merge fields, in order, each once.
QStringList mergeFieldNames(const QTextDocument *doc);
// What a field shows: «name» while the insert points are shown or before it is merged, else its
// value.
QString mergeFieldDisplayText(const QTextFormat &format, bool insertPointsShown);

// The value for a field name; nullopt leaves the field as it is (a field the merge does not fill).
using MergeValue = std::function<std::optional<QString>(const QString &name)>;

// Merges: each field keeps its place as an object and shows its value (line breaks shown as
// blanks). Gives the number of fields given a value.
int mergeFieldValues(QTextDocument *doc, const MergeValue &value);
// Merges for good: each field given a value becomes that text in the field's format, a line break
// in the value a line break in the paragraph (a merged letter to print or save).
int replaceMergeFields(QTextDocument *doc, const MergeValue &value);
// Every field becomes for good the text it shows (its value, or «name» while the insert points
// are shown or before it is merged): the letter as the reader sees it, for HTML or plain text.
int replaceMergeFieldsAsShown(QTextDocument *doc, bool insertPointsShown);

// Draws the document's merge fields (needs a QGuiApplication); done once per document.
void registerMergeFieldDrawing(QTextDocument *doc);
// Shows «name» (true) or the merged values (false) in the document's merge fields.
void setInsertPointsShown(QTextDocument *doc, bool shown);
bool insertPointsShown(const QTextDocument *doc);

}  // namespace kivo
