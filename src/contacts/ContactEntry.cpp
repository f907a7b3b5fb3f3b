// Contact entry: the form, its record life cycle and the operations of its toolbar and pages.
#include "contacts/ContactEntry.h"

#include "ui_ContactEntry.h"

#include "ui/DBPic.h"
#include "ui/DataBindings.h"
#include "ui/DatasetModel.h"
#include "ui/DateSelector2.h"
#include "ui/GridColumns.h"
#include "ui/ListLkup.h"
#include "ui/LocateVendorListing.h"
#include "ui/LookupByPhone.h"
#include "ui/NewContactLookup.h"
#include "ui/SelectDistinceField.h"
#include "ui/SolicitorLookup.h"
#include "ui/ViewLarPhoto.h"

#include "data/contacts/ContactNewCode.h"
#include "data/core/FieldAccess.h"
#include "data/core/StdCalcFields.h"
#include "data/documents/RptDS.h"
#include "data/listings/ListEnqDS.h"
#include "data/listings/ListingActions.h"

#include "services/ContactScreens.h"
#include "services/DocumentServices.h"
#include "services/ListingScreens.h"

#include "common/DataAliases.h"
#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/LetterTypes.h"
#include "common/NotAvailable.h"
#include "common/Permissions.h"
#include "common/Useful.h"

#include "db/DbError.h"
#include "db/Query.h"
#include "ui/UsefulUi.h"

#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QSet>
#include <QStringListModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>

#include <cmath>
#include <exception>
#include <tuple>

namespace kivo {

using fields::setText;
using fields::text;

namespace ContactEntryForm {

// Runs the one contact entry window, a modeless form over the contact table of a data module, with
// the contact's activities, invoices, solicitor and a linked listing around it. The bound controls
// work on that table, whose change signals redraw the captions through ShowLabels. Button clicks
// run inside guarded, which shows errors and settles edit conflicts. ShowContact applies the rules
// of a showing first and then looks the contact up; done has the record settled before the window
// closes. Opened from the Contact Database with a list, the table follows the list's row.
QPointer<TContactEntry> &instance() {
  // The static is built on first use, and a QPointer turns null by itself when the form is
  // deleted, so ContactEntry() can make a new form afterwards.
  static QPointer<TContactEntry> form;
  return form;
}

const QString kNotYet = QStringLiteral("Not available in this version yet");
const QString kNewRefused =
    QStringLiteral("To enter new contacts please use the contact entry button from the main menu");
const QString kConflictHeading =
    QStringLiteral("The record was changed by another user while you were editing it. Their values and yours:");
const QString kConflictChoice = QStringLiteral(
    "Yes keeps their values and drops your changes. No saves your changes over theirs. Cancel goes back to your "
    "changes.");

// Both states hold values that are not stored yet. Callers use this to decide whether a refresh
// would endanger entries or a field may be written.
bool editingState(db::DatasetState s) { return s == db::DatasetState::Edit || s == db::DatasetState::Insert; }

// Reads a field for display and gives an empty string when the dataset is closed, has no row or
// lacks the field. An empty table in Insert state still counts as having a row, since the new
// record already holds values.
QString fieldText(db::Dataset &ds, const char *name) {
  return ds.isActive() && (!ds.isEmpty() || ds.state() == db::DatasetState::Insert) && ds.hasField(QLatin1String(name))
             ? ds.field(QLatin1String(name)).asString()
             : QString();
}

// The three narrow columns of the activity grid: a mark instead of the text when the row is on
// calendars ("Y"), completed ("Y") or carries a note (above 0).
class ActivityIconDelegate final : public QStyledItemDelegate {
public:
  // The order matters: paint uses the value as an index into its icons array.
  enum Kind { ShowOn, Completed, Note };
  ActivityIconDelegate(Kind kind, QObject *parent) : QStyledItemDelegate(parent), m_kind(kind) {}

  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    // The style draws the cell with its text emptied, so the background and selection look as in
    // the other columns; the mark is then painted on top.
    opt.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter);
    const QString value = index.data().toString();
    // A note counts as present for a number above 0: a value of 3 draws the icon, while 0, an
    // empty value or other text, which toInt turns into 0, draws none.
    const bool on = m_kind == Note ? value.toInt() > 0 : value == QLatin1String("Y");
    if (!on)
      return;
    static const QStyle::StandardPixmap icons[] = {QStyle::SP_FileDialogDetailedView, QStyle::SP_DialogApplyButton,
                                                   QStyle::SP_FileIcon};
    QApplication::style()->standardIcon(icons[m_kind]).paint(painter, option.rect.adjusted(1, 1, -1, -1));
  }
  QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {20, 18}; }

private:
  Kind m_kind;
};

// The invoice grid: an invoice still owed is written in red. The colour is the text's, so a
// highlighted row keeps the selection's own colours.
class InvoiceRowsModel final : public QIdentityProxyModel {
public:
  using QIdentityProxyModel::QIdentityProxyModel;

  // Answers only the foreground role itself and passes the rest to the base class. The payment is
  // worked out from the row and not from the cell being painted, so each cell of an unpaid row
  // turns red.
  QVariant data(const QModelIndex &index, int role) const override {
    auto *source = qobject_cast<DatasetModel *>(sourceModel());
    if (role != Qt::ForegroundRole || !index.isValid() || !source)
      return QIdentityProxyModel::data(index, role);
    const int row = mapToSource(index).row();
    const auto value = [&](const char *field) {
      const int column = source->columnOfField(QLatin1String(field));
      // A field that is not among the grid's columns reads as an invalid value, which amount
      // passes on as no amount and not as 0.
      return column < 0 ? QVariant() : source->index(row, column).data(Qt::EditRole);
    };
    const auto amount = [&](const char *field) -> std::optional<double> {
      const QVariant v = value(field);
      if (!v.isValid() || v.isNull())
        return std::nullopt;
      return v.toDouble();
    };
    const TInvoicePayment payment{value("InvoiceType").toString(), amount("Amount"), amount("AmountGST"),
                                  amount("AmountPaid")};
    return InvoiceUnpaid(payment) ? QVariant(QBrush(Qt::red)) : QIdentityProxyModel::data(index, role);
  }
};

// Scales a form built on layouts as the settings' zoom asks: the fonts, and every fixed limit of
// a widget's size (the layouts follow both), then the window's own size.
void scaleWidgets(QWidget *form, double factor) {
  // QWIDGETSIZE_MAX is Qt's mark for no upper limit, so it must pass through unscaled. With a
  // factor of 1.25 a fixed height of 24 becomes 30.
  const auto scaled = [factor](int v) { return v >= QWIDGETSIZE_MAX ? v : qRound(v * factor); };
  const auto scaleFont = [factor](QWidget *w) {
    QFont f = w->font();
    // pointSizeF is -1 for a font set in pixels. Such a font is scaled by its pixel size, with 1
    // as the lower bound because Qt refuses 0.
    if (f.pointSizeF() > 0)
      f.setPointSizeF(f.pointSizeF() * factor);
    else
      f.setPixelSize(qMax(1, qRound(f.pixelSize() * factor)));
    w->setFont(f);
  };
  const QList<QWidget *> children = form->findChildren<QWidget *>();
  // Children with a font size of their own keep it apart from the form's: scale each once.
  QList<QWidget *> ownSize;
  // Collected before any font changes, because setting the form's font reaches the children by
  // inheritance. A child with its own size does not take the inherited one and must be scaled
  // itself; scaling the others here too would enlarge them twice.
  for (QWidget *w : children)
    if (w->testAttribute(Qt::WA_SetFont) && (w->font().resolveMask() & QFont::SizeResolved))
      ownSize << w;
  scaleFont(form);
  for (QWidget *w : ownSize)
    scaleFont(w);
  for (QWidget *w : children) {
    const QSize min = w->minimumSize(), max = w->maximumSize();
    w->setMinimumSize(scaled(min.width()), scaled(min.height()));
    w->setMaximumSize(scaled(max.width()), scaled(max.height()));
  }
  form->resize(qRound(form->width() * factor), qRound(form->height() * factor));
}

}  // namespace ContactEntryForm

using ContactEntryForm::fieldText;

// ---------------------------------------------------------------------------------------------
// Creation

TContactEntry::TContactEntry(QWidget *parent) : TStdForm(parent), ui(std::make_unique<Ui::TContactEntry>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
  setModal(false);
  // The data module has to exist before bindControls, which hands its data sources and queries to
  // the controls.
  m_dm = &CreateContactEntryDataModule();
  m_groupCodes = QStringList(kGroupButtonCount, QString());

  // The position of a tab is its meaning: SetActivityFilter passes both indexes to the data module
  // as they are, so the tabs must keep the order of the lists they are made from.
  m_completedTabs = new QTabBar(ui->pnlActivityTabs);
  m_completedTabs->setObjectName(QStringLiteral("tcActivityCompleted"));
  for (const QString &caption : ActivityCompletedTabs())
    m_completedTabs->addTab(caption);
  m_typeTabs = new QTabBar(ui->pnlActivityTabs);
  m_typeTabs->setObjectName(QStringLiteral("tcActivityType"));
  for (const QString &caption : ActivityTypeTabs())
    m_typeTabs->addTab(caption);
  ui->layoutActivityTabs->addWidget(m_completedTabs);
  ui->layoutActivityTabs->addWidget(m_typeTabs);

  // Comes after the tab bars are filled. Adding the first tab changes a bar's current index, and
  // with the signals connected earlier that would already set a filter on a half-built form.
  bindControls();
  connectButtons();
  const int invoicingPage = ui->pcContact->indexOf(ui->tsInvoicing);
  const TPermission *p = UserPermission();
  // The page is hidden when there is no permission record as well as when the record lacks the
  // invoicing right.
  ui->pcContact->setTabVisible(invoicingPage, p && p->Invoicing);

  // eventFilter needs this to turn Enter into a move to the next control and to load a type-ahead
  // list when its box takes the focus.
  for (QWidget *w : findChildren<QWidget *>())
    if (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w))
      w->installEventFilter(this);
  ShowCustomLabels();
  FormCreate();
  setChoiceButtonPictures();
  // Called once, after the captions and pictures are in place. scaleWidgets multiplies the present
  // sizes, so a second call would enlarge the form again.
  scaleByZoom();
  ShowLabels();
}

void TContactEntry::scaleByZoom() {
  // The settings' zoom (a percentage) scales Contact Entry as it does the Gallery.
  const int zoom = kivoIni().GetZoom();
  // 100 is the natural size, and 0 or less is taken as no zoom. A setting of 150 gives a factor of
  // 1.5.
  if (zoom > 0 && zoom != 100)
    ContactEntryForm::scaleWidgets(this, zoom / 100.0);
}

void TContactEntry::setChoiceButtonPictures() {
  // The buttons of the two multi-choice lists: the office's own picture from the buttons folder
  // when there is one, else the theme's.
  const QString folder = kivoIni().GetButtonsDir();
  const QList<std::tuple<TCodeList *, const char *, QStyle::StandardPixmap>> buttons{
      {ui->dbeLookingFor, "PngBuyerRequirements", QStyle::SP_FileDialogContentsView},
      {ui->dbeTypeID, "PngDatabaseGroups", QStyle::SP_DirIcon}};
  for (const auto &[list, name, fallback] : buttons) {
    QToolButton *button = list->button();
    if (!button)
      continue;
    const QString file = QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".png"));
    // The folder is tested for being empty first because QDir takes an empty path as the current
    // directory, where a file of the same name could be picked up by chance.
    button->setIcon(!folder.isEmpty() && QFileInfo::exists(file) ? QIcon(file) : style()->standardIcon(fallback));
    button->setProperty("picture", QLatin1String(name));
  }
}

void TContactEntry::ShowCustomLabels() {
  // Other1 to Other5 are labelled with the office's own captions (SYSTEM.ContactLbl1 to 5).
  db::Table system(QStringLiteral("SYSTEM"));
  // Runs from the constructor, outside guarded, so an exception raised here leaves through
  // ContactEntry(). ShowContactEntry catches it there if it is a DbError.
  system.setDatabaseName(kKivo);
  system.open();
  const QList<QLabel *> labels{ui->lblOther1, ui->lblOther2, ui->lblOther3, ui->lblOther4, ui->lblOther5};
  for (int i = 0; i < labels.size(); ++i) {
    const QString field = QStringLiteral("ContactLbl%1").arg(i + 1);
    const QString caption = system.isEmpty() || !system.hasField(field) ? QString() : system.field(field).asString();
    // A missing row, a missing field and an empty caption all end in the built-in text. For i = 2
    // the field is ContactLbl3 and the fallback is Other3.
    labels[i]->setText(caption.isEmpty() ? QStringLiteral("Other%1").arg(i + 1) : caption);
  }
}

TContactEntry::~TContactEntry() {
  // Comes first because Qt destroys the child widgets only after this class's own members are
  // gone. A signal sent by a child at that point would run a handler on a form that no longer
  // exists.
  disconnectChildrenFrom(this);
  FormDestroy();
}

void TContactEntry::bindControls() {
  DataSource *src = &m_dm->Contact_DS;
  // A further edit for a contact field needs only its widget and field name in this table. The
  // boxes that store codes have a table of their own further down, since they are bound through
  // setDataSource.
  const QList<QPair<QLineEdit *, const char *>> edits{{ui->dbePh1, "Ph1"},
                                                      {ui->dbePh2, "Ph2"},
                                                      {ui->dbePh3, "Ph3"},
                                                      {ui->dbeFax, "Fax"},
                                                      {ui->dbeStNo, "StNo"},
                                                      {ui->dbeStreet, "Street"},
                                                      {ui->dbeAdd2, "Add2"},
                                                      {ui->dbeAdd3, "Add3"},
                                                      {ui->dbePostCode, "PostCode"},
                                                      {ui->dbeEMail, "EMail"},
                                                      {ui->dbeSurname, "Surname"},
                                                      {ui->dbeTit_Init, "Tit_Init"},
                                                      {ui->dbeGreeting, "Greeting"},
                                                      {ui->dbeFormalGreeting, "FormalGreeting"},
                                                      {ui->dbeLinkCode, "LinkCode"},
                                                      {ui->dbeSper, "Sper"},
                                                      {ui->dbeBedrooms, "Bedrooms"},
                                                      {ui->dbeBedCmt, "BedCmt"},
                                                      {ui->dbePrice, "Price"},
                                                      {ui->dbeComment, "Comment"},
                                                      {ui->dbeProduction, "Production"},
                                                      {ui->dbeLandArea, "LandArea"},
                                                      {ui->dbeFloorArea, "FloorArea"},
                                                      {ui->dbeSpouse, "Spouse"},
                                                      {ui->dbeOccupation, "Occupation"},
                                                      {ui->dbeLegalName, "LegalName"},
                                                      {ui->dbeCompany, "Company"},
                                                      {ui->dbeSol, "Sol"},
                                                      {ui->dbeOther1, "Other1"},
                                                      {ui->dbeOther2, "Other2"},
                                                      {ui->dbeOther3, "Other3"},
                                                      {ui->dbeOther4, "Other4"},
                                                      {ui->dbeOther5, "Other5"},
                                                      {ui->dbeLastContact, "LastContact"},
                                                      {ui->dbeEntDate, "EntDate"},
                                                      {ui->dbeStatusDate, "StatusDate"}};
  for (const auto &[edit, field] : edits)
    bindField(edit, src, QLatin1String(field));
  bindField(ui->dbcbNoSpam, src, QStringLiteral("NoSpam"));
  bindField(ui->dbmExtraComments, src, QStringLiteral("ExtraComments"));
  const QList<QPair<TDBCode *, const char *>> codes{
      {ui->dbcPh1Type, "Ph1Type"},   {ui->dbcPh2Type, "Ph2Type"},           {ui->dbcPh3Type, "Ph3Type"},
      {ui->dbcStatus, "Status"},     {ui->dbcCategory, "Category"},         {ui->dbcStyle, "Style"},
      {ui->dbcLocation, "Location"}, {ui->dbcLandAreaUnit, "LandAreaUnit"}, {ui->dbcFloorAreaUnit, "FloorAreaUnit"}};
  for (const auto &[combo, field] : codes)
    combo->setDataSource(src, QLatin1String(field));
  ui->dbeTypeID->setDataSource(src, QStringLiteral("TypeID"));
  ui->dbeLookingFor->setDataSource(src, QStringLiteral("LookingFor"));

  // A contact's photo and business card are named by its LinkCode inside their own folders of
  // the pictures folder; the viewers take plain names only, so each looks in its folder.
  const QString pictures = kivoIni().GetPicturesDir();
  ui->dbpListingPhoto->SetPicDir(pictures);
  // filePath returns the folder without a slash at its end, so one is added for SetPicDir.
  ui->dbpPhoto->SetPicDir(QDir(pictures).filePath(kContactPhotoFolder) + QLatin1Char('/'));
  ui->dbpBusinessCard->SetPicDir(QDir(pictures).filePath(kBusinessCardFolder) + QLatin1Char('/'));
  ui->dbpPhoto->SetDataField(src, QStringLiteral("LinkCode"));
  ui->dbpBusinessCard->SetDataField(src, QStringLiteral("LinkCode"));

  // The activity grid.
  m_activityModel = new DatasetModel(&m_dm->ActivityDS, this);
  m_activityModel->setColumns({QStringLiteral("TypeID"), QStringLiteral("Date_"), QStringLiteral("ShowOn"),
                               QStringLiteral("Completed"), QStringLiteral("Note"), QStringLiteral("Description"),
                               QStringLiteral("ListingRef"), QStringLiteral("ListingAddress")},
                              {QStringLiteral("Type"), QStringLiteral("Date"), QString(), QString(), QString(),
                               QStringLiteral("Description"), QStringLiteral("Ref"), QStringLiteral("Address")});
  m_activityModel->setReadOnly(true);
  new GridLink(ui->grdActivity, m_activityModel);
  using Icon = ContactEntryForm::ActivityIconDelegate;
  // Columns 2, 3 and 4 are ShowOn, Completed and Note in the list given to setColumns. Their
  // captions are empty there because the columns are only 22 pixels wide.
  ui->grdActivity->setItemDelegateForColumn(2, new Icon(Icon::ShowOn, ui->grdActivity));
  ui->grdActivity->setItemDelegateForColumn(3, new Icon(Icon::Completed, ui->grdActivity));
  ui->grdActivity->setItemDelegateForColumn(4, new Icon(Icon::Note, ui->grdActivity));
  for (int c = 2; c <= 4; ++c)
    ui->grdActivity->setColumnWidth(c, 22);
  // The user's column layout is kept between runs; the icon columns keep their drawing
  // wherever they stand.
  auto *layout = new DBGridColumns(ui->grdActivity, m_activityModel);
  const char *iconFields[] = {"ShowOn", "Completed", "Note"};
  // Ties each icon delegate to its field name in place of a position. The delegates are fetched
  // from columns 2 to 4, so iconFields must name the fields in that same order.
  for (int i = 0; i < 3; ++i)
    layout->setFieldDelegate(QLatin1String(iconFields[i]), ui->grdActivity->itemDelegateForColumn(2 + i));
  layout->setDelivered(GridColumns({{QStringLiteral("TypeID"), 40, QStringLiteral("Type"), {}},
                                    {QStringLiteral("Date_"), 80, QStringLiteral("Date"), {}},
                                    {QStringLiteral("ShowOn"), 22, QString(), {}},
                                    {QStringLiteral("Completed"), 22, QString(), {}},
                                    {QStringLiteral("Note"), 22, QString(), {}},
                                    {QStringLiteral("Description"), 260, QStringLiteral("Description"), {}},
                                    {QStringLiteral("ListingRef"), 60, QStringLiteral("Ref"), {}},
                                    {QStringLiteral("ListingAddress"), 150, QStringLiteral("Address"), {}}}));
  layout->keepInFile(GridLayoutFile(QLatin1String(gridContactEntryActivity)));

  // Type-ahead of streets, suburbs and third address lines: each list is read when its box first
  // takes the focus after the form was shown (fillTypeAhead).
  m_typeAheads = {{ui->dbeStreet, &m_dm->qStreet}, {ui->dbeAdd2, &m_dm->qSuburb}, {ui->dbeAdd3, &m_dm->qAdd3}};
  for (auto it = m_typeAheads.cbegin(); it != m_typeAheads.cend(); ++it) {
    // The completer starts without a model and so proposes nothing until fillTypeAhead has read
    // the list. It is a child of its edit and goes with it.
    auto *completer = new QCompleter(it.key());
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::InlineCompletion);
    it.key()->setCompleter(completer);
  }
  connect(ui->dbeStreet, &QLineEdit::editingFinished, this, [this] { guarded([this] { streetLeft(); }); });
  for (const auto &[edit, field] :
       QList<QPair<QLineEdit *, QString>>{{ui->dbeSurname, QStringLiteral("Surname")},
                                          {ui->dbeTit_Init, QStringLiteral("Tit_Init")},
                                          {ui->dbeGreeting, QStringLiteral("Greeting")},
                                          {ui->dbeFormalGreeting, QStringLiteral("FormalGreeting")},
                                          {ui->dbeAdd3, QStringLiteral("Add3")}}) {
    // The lambda needs copies of its own: the list looped over is a temporary, and a structured
    // binding cannot be captured before C++20.
    QLineEdit *e = edit;
    const QString f = field;
    connect(e, &QLineEdit::editingFinished, this, [this, e, f] { guarded([&] { capitalsLeft(e, f); }); });
  }

  // The labels above the pages follow the contact; the warnings follow what is typed.
  connect(&m_dm->contact, &db::Dataset::recordChanged, this, [this] {
    ShowLabels();
    UpdateTickMarks();
  });
  connect(&m_dm->contact, &db::Dataset::stateChanged, this, [this] { ShowLabels(); });
  connect(&m_dm->contact, &db::Dataset::fieldChanged, this, [this](int index) {
    // The signal carries a field index, so the name is looked up to spot Status. statusChanged
    // writes StatusDate, a different field, so a further signal from that write does not lead back
    // into it.
    if (m_dm->contact.fieldDefs().value(index).name.compare(QLatin1String("Status"), Qt::CaseInsensitive) == 0)
      guarded([this] { statusChanged(); });
    ShowLabels();
  });
  for (QLineEdit *e : {ui->dbePh1, ui->dbePh2, ui->dbePh3, ui->dbeEMail})
    connect(e, &QLineEdit::textChanged, this, [this] { CheckInputs(); });
  for (TDBCode *c : {ui->dbcPh1Type, ui->dbcPh2Type, ui->dbcPh3Type})
    connect(c, &QComboBox::currentTextChanged, this, [this] { CheckInputs(); });
}

void TContactEntry::fillTypeAhead(QLineEdit *edit) {
  db::Query *q = m_typeAheads.value(edit);
  QCompleter *completer = edit->completer();
  // An open query means that the list is already loaded. ShowRules calls CloseTypeAheads at each
  // showing, after which the next focus reads the list anew.
  if (!q || !completer || q->isActive())
    return;
  q->open();
  QStringList items;
  QSet<QString> seen;
  for (q->first(); !q->eof(); q->next())
    if (const QString v = q->fieldAt(0).asString(); !v.isEmpty() && !seen.contains(v)) {
      seen.insert(v);
      items << v;
    }
  // The model is a child of the completer. When a later fill replaces it, QCompleter deletes the
  // old one because it is its parent.
  completer->setModel(new QStringListModel(items, completer));
}

void TContactEntry::connectButtons() {
  // Each click goes through guarded, so a step may throw. The step is captured by value because
  // the std::function passed in is gone by the time the button is clicked.
  auto on = [this](QAbstractButton *button, const std::function<void()> &step) {
    connect(button, &QAbstractButton::clicked, this, [this, step] { guarded(step); });
  };
  on(ui->sbPrintReports, [this] { PrintReports(); });
  on(ui->sbPrintLetter, [this] { PrintLetter(); });
  on(ui->sbFindProperties, [this] { FindProperties(); });
  on(ui->sbAppointments, [this] { Appointments(); });
  on(ui->sbViewListing, [this] { ViewListing(); });
  on(ui->sbUpdateLastContact, [this] { UpdateLastContact(); });
  on(ui->sbLookupContact, [this] { LookupContact(); });
  on(ui->sbLookupPhone, [this] { LookupByPhone(); });
  // The four moves ask NavigatorDataset at the moment of the click and not once here, since the
  // dataset to walk can change from one showing to the next.
  on(ui->sbFirst, [this] { NavigatorDataset()->first(); });
  on(ui->sbPrior, [this] { NavigatorDataset()->prior(); });
  on(ui->sbNext, [this] { NavigatorDataset()->next(); });
  on(ui->sbLast, [this] { NavigatorDataset()->last(); });
  on(ui->sbNewContact, [this] { NewContact(); });
  on(ui->sbDeleteContact, [this] { DeleteContact(); });
  on(ui->sbEditContact, [this] { EditContact(); });
  on(ui->sbPostContact, [this] { PostContact(); });
  on(ui->sbTickBox, [this] { TickContact(true); });
  on(ui->sbTick, [this] { TickContact(false); });
  on(ui->sbSendEmail, [this] { SendEmail(); });
  on(ui->sbPostCodeFinder, [this] { PostCodeFinder(); });
  on(ui->sbGenerateCode, [this] { GenerateCode(); });
  on(ui->sbCompanyLookup, [this] { PickDistinctValue(QStringLiteral("Company")); });
  on(ui->sbOccupationLookup, [this] { PickDistinctValue(QStringLiteral("Occupation")); });
  const QList<QToolButton *> others{ui->sbOther1, ui->sbOther2, ui->sbOther3, ui->sbOther4, ui->sbOther5};
  for (int i = 0; i < others.size(); ++i) {
    // The tag counts from 1 like the field names: for i = 0 the button sbOther1 gets tag 1 and
    // picks a value for the field Other1.
    others[i]->setProperty("tag", i + 1);
    on(others[i], [this, i] { PickDistinctValue(QStringLiteral("Other%1").arg(i + 1)); });
  }
  on(ui->bbSolLookup, [this] { SolicitorLookup(); });
  on(ui->bbSolAddEdit, [this] { SolicitorAddEdit(); });
  on(ui->bbSolUnlink, [this] { SolicitorUnlink(); });
  on(ui->bbInvoiceNew, [this] { InvoiceNew(); });
  on(ui->bbInvoiceEdit, [this] { InvoiceEdit(); });
  on(ui->bbInvoiceDelete, [this] { InvoiceDelete(); });
  on(ui->bbInvoiceTotal, [this] { ShowInvoiceBalance(); });
  on(ui->bbShowProperty, [this] { ShowProperty(); });
  on(ui->bbLookupListing, [this] { LookupListing(); });
  on(ui->bbAddActivity, [this] { AddActivity(); });
  on(ui->bbEditActivity, [this] { EditActivity(); });
  on(ui->bbDeleteActivity, [this] { DeleteActivity(); });
  on(ui->bbTemplates, [this] { Templates(); });
  on(ui->bbNewTemplate, [this] { NewTemplate(); });
  on(ui->bbVisits, [this] { Visits(); });
  on(ui->bbSmartLetter, [this] { SmartLetter(); });
  on(ui->bbInsertDate, [this] { InsertDate(); });
  const QList<QPair<QToolButton *, int>> days{{ui->sbQuick1, 1}, {ui->sbQuick2, 2},   {ui->sbQuick3, 3},
                                              {ui->sbQuick7, 7}, {ui->sbQuick14, 14}, {ui->sbQuick21, 21}};
  for (const auto &[button, n] : days) {
    const int count = n;
    on(button, [this, count] { QuickAdd(count, false); });
  }
  const QList<QToolButton *> months{ui->sbQuick1M, ui->sbQuick2M, ui->sbQuick3M,
                                    ui->sbQuick4M, ui->sbQuick5M, ui->sbQuick6M};
  for (int i = 0; i < months.size(); ++i)
    on(months[i], [this, i] { QuickAdd(i + 1, true); });
  connect(ui->cbEnableProperty, &QCheckBox::toggled, this,
          [this](bool checked) { guarded([&] { EnableProperty(checked); }); });
  // Either bar passes on both indexes, because the two choices act together as one filter.
  connect(m_completedTabs, &QTabBar::currentChanged, this, [this](int) {
    guarded([this] { SetActivityFilter(m_completedTabs->currentIndex(), m_typeTabs->currentIndex()); });
  });
  connect(m_typeTabs, &QTabBar::currentChanged, this, [this](int) {
    guarded([this] { SetActivityFilter(m_completedTabs->currentIndex(), m_typeTabs->currentIndex()); });
  });
  connect(ui->pcContact, &QTabWidget::currentChanged, this,
          [this](int index) { guarded([&] { pageChanged(index); }); });
  connect(ui->grdActivity, &QAbstractItemView::doubleClicked, this, [this] { guarded([this] { EditActivity(); }); });
  // A double click does not go through the button, so the button's enabled state is asked first;
  // ShowLabels disables it while there are no invoices.
  connect(ui->grdInvoices, &QAbstractItemView::doubleClicked, this, [this] {
    if (ui->bbInvoiceEdit->isEnabled())
      guarded([this] { InvoiceEdit(); });
  });

  // Pictures open large on a click; the photo takes a pasted picture.
  ui->dbpPhoto->installEventFilter(this);
  ui->dbpBusinessCard->installEventFilter(this);
  ui->dbpPhoto->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto *paste = new QAction(QStringLiteral("Paste"), ui->dbpPhoto);
  paste->setObjectName(QStringLiteral("miPastePhoto"));
  ui->dbpPhoto->addAction(paste);
  connect(paste, &QAction::triggered, this, [this] { guarded([this] { PastePhoto(); }); });

  // Not part of this version yet: present, but disabled with a hint.
  for (QPushButton *b : {ui->bbIManPhoto, ui->bbIManCard}) {
    b->setEnabled(false);
    b->setToolTip(QStringLiteral("Image Manager|") + ContactEntryForm::kNotYet);
  }
}

// Runs one step of the user's and answers whether it ran to its end. An Abort stops the step
// silently, a conflict on the contact being edited goes to resolveConflict, and other errors are
// shown in a dialog. After any of these the captions are brought back into line with the record
// and the answer is false, even when the conflict was settled.
bool TContactEntry::guarded(const std::function<void()> &step) {
  try {
    step();
    return true;
  } catch (const db::DbError &e) {
    // A conflict on another table is only reported, because the choices in resolveConflict deal
    // with the contact record alone.
    if (e.kind() == db::DbErrorKind::Conflict && m_dm->IsEditing() &&
        e.table().compare(QLatin1String("CONTACT"), Qt::CaseInsensitive) == 0)
      resolveConflict();
    else
      messageDlg(e.message(), MsgType::Error, Ok);
  } catch (const db::Abort &) {
  } catch (const std::exception &e) {
    messageDlg(QString::fromLocal8Bit(e.what()), MsgType::Error, Ok);
  }
  ShowLabels();
  return false;
}

// Another workstation saved the contact while it was being edited here: the user sees what it
// saved beside this edit and chooses whose values stay (or goes back to the edit).
void TContactEntry::resolveConflict() {
  QString text = ContactEntryForm::kConflictHeading + QStringLiteral("\n");
  // The three texts go into one arg call, which fills the markers in a single pass. With chained
  // calls a percent sign and digit inside a user's value would be taken for a marker.
  for (const T__dmContactEntry::TConflictingValue &v : m_dm->ConflictingValues())
    text += QStringLiteral("\n%1: theirs \"%2\", yours \"%3\"").arg(v.field, v.theirs, v.yours);
  text += QStringLiteral("\n\n") + ContactEntryForm::kConflictChoice;
  switch (messageDlg(text, MsgType::Warning, YesNoCancel)) {
  // Each choice runs inside guarded again because saving can meet yet another conflict. That leads
  // back into this method, and the user is asked anew with the values as they are then.
  case Yes: guarded([this] { m_dm->KeepTheirContact(); }); break;
  case No: guarded([this] { m_dm->ApplyEditAgain(); }); break;
  default: break;  // the edit stays open: Post tries again, Escape drops it
  }
  ShowLabels();
}

// ---------------------------------------------------------------------------------------------
// Showing

void TContactEntry::ShowContact(const QString &code) {
  ui->pcContact->setCurrentWidget(ui->tsDetails);
  // Text that is not a number becomes 0. Whether a contact is asked for at all is decided by the
  // text being blank, not by this number.
  const int number = code.trimmed().toInt();
  // The showing's rules (the filter, the link to the Contact Database) come first, and the
  // contact is then looked up once under them. Until it is, the showing reads the row it is on
  // no more than the look-up does.
  m_contactToShow = !code.trimmed().isEmpty();
  // Lowers the flag when an exception leaves this method too. Left up, it would make later
  // showings without a code skip the re-read in ShowRules.
  const auto shown = qScopeGuard([this] { m_contactToShow = false; });
  // A window that is already visible gets no showEvent from show(), so its rules are set here. A
  // hidden one gets them from showEvent when show() runs.
  if (isVisible())
    ShowRules();
  show();
  raise();
  activateWindow();
  ui->dbeSurname->setFocus();
  m_contactToShow = false;
  // When the look-up answers false, the row the form stands on is read again so that it is
  // current. This is held back during an edit or a new contact, whose entries must stay.
  if (!code.trimmed().isEmpty() && !m_dm->ShowCode(number) && !ContactEntryForm::editingState(m_dm->contact.state()))
    m_dm->contact.refresh();
  ui->grdActivity->viewport()->update();
  ShowLabels();
}

void TContactEntry::ShowFromContactDatabase(const QString &code, const TContactDatabaseLink &link) {
  // The flag is up only while ShowContact runs, which is when ShowRules reads it, directly or
  // through showEvent. ShowRules copies it to m_modeSetUp, which lasts until the contact is
  // closed. The link has to be stored before ShowContact, since ShowRules uses it as well.
  m_databaseMode = true;
  const auto leaveDatabaseMode = qScopeGuard([this] { m_databaseMode = false; });
  m_databaseLink = link;
  ShowContact(code);
}

void TContactEntry::EditContactRefresh(const QString &code, db::Dataset *caller) {
  // Kept until closeContact, which moves the caller's dataset to the contact the form ends on and
  // then forgets it.
  m_caller = caller;
  ShowContact(code);
}

void TContactEntry::showEvent(QShowEvent *event) {
  // The rules are set before the base class handles the event, so the form does not come up with
  // the filter and buttons of the showing before.
  guarded([this] { ShowRules(); });
  TStdForm::showEvent(event);
}

void TContactEntry::ShowRules() {
  const bool databaseMode = m_databaseMode;
  // Remembers the mode after the showing call has ended: NavigatorDataset, NewContact, the F4 key
  // and the tick marks ask for it while the window is open.
  m_modeSetUp = databaseMode;
  ui->sbLookupContact->setVisible(!databaseMode);
  ui->sbLookupPhone->setVisible(!databaseMode);
  db::Table &contact = m_dm->contact;
  // With a list, the contact table is tied to the list's code and its own filter is off, so the
  // list's row alone decides which contact is shown. Without one the tie is dropped, and the
  // filter is on except in database mode.
  if (databaseMode && m_databaseLink.list) {
    contact.setFiltered(false);
    contact.setMasterLink(m_databaseLink.list, {fields::kCode}, {QStringLiteral("code")});
  } else {
    contact.clearMasterLink();
    contact.setFiltered(!databaseMode);
  }
  // Other workstations add streets and suburbs: the lists are read afresh when next used.
  m_dm->CloseTypeAheads();
  // The activity filter reads the contact's row again (its count follows the filter); a contact
  // about to be looked up is read by that look-up instead.
  m_dm->SetActivityFilter(m_completedTabs->currentIndex(), m_typeTabs->currentIndex(), !m_contactToShow);
  UpdateTickMarks();
  ShowLabels();
}

void TContactEntry::ShowLabels() {
  // Called after nearly every change, and also while the table is closed or empty; fieldText then
  // gives empty captions, so no state has to be checked here.
  db::Table &c = m_dm->contact;
  ui->dbtTypeDesc->setText(fieldText(c, "TypeDesc"));
  ui->dbtFullName->setText(fieldText(c, "FullName"));
  ui->dbtPhoneDetails->setText(fieldText(c, "PhoneDetails"));
  ui->dbtLookForDesc->setText(fieldText(c, "LookForDesc"));
  ui->dbtGreeting->setText(fieldText(c, "Greeting"));
  ui->dbtLinkCode->setText(fieldText(c, "LinkCode"));
  ui->dbtLastContact->setText(fieldText(c, "LastContact"));
  ui->dbtNextContact->setText(fieldText(c, "NextContact"));
  ui->dbtNextContact2->setText(fieldText(c, "NextContact"));
  ui->dbtActivityCount->setText(fieldText(c, "ActivityCount"));
  ui->lblActivityFilter->setText(ActivityFilterCaption(m_dm->CompletedTab(), m_dm->TypeTab()));
  // Invoices refer to the contact by LinkCode, and its photo file is named by it. Without one, a
  // new invoice and the photo's menu are disabled.
  const bool hasLinkCode = !fieldText(c, "LinkCode").trimmed().isEmpty();
  ui->bbInvoiceNew->setEnabled(hasLinkCode);
  // m_invoices stays null until the invoicing page is opened for the first time, so the pointer is
  // tested before the query.
  const bool invoices = m_invoices && m_invoices->isActive() && !m_invoices->isEmpty();
  ui->bbInvoiceEdit->setEnabled(invoices);
  ui->bbInvoiceDelete->setEnabled(invoices);
  const QList<QAction *> actions = ui->dbpPhoto->actions();
  for (QAction *a : actions)
    a->setEnabled(hasLinkCode);
  // Other1 to Other5 are labelled by the office's own captions.
  ShowSolicitorPanel();
  CheckInputs();
}

void TContactEntry::ShowSolicitorPanel() {
  const QString sol = fieldText(m_dm->contact, "Sol").trimmed();
  // locate moves the Sol table to the solicitor, and the captions below are read from that row. A
  // code without a match still shows the panel, with empty captions; a contact without a code
  // hides it.
  const bool found = !sol.isEmpty() && m_dm->Sol.isActive() && m_dm->Sol.locate(QStringLiteral("LinkCode"), sol);
  ui->pnlSolicitor->setVisible(!sol.isEmpty());
  db::Table &s = m_dm->Sol;
  ui->lblSolFullName->setText(found ? fieldText(s, "FullName") : QString());
  ui->lblSolCompany->setText(found ? fieldText(s, "Company") : QString());
  ui->lblSolAdd1->setText(found ? fieldText(s, "Add1") : QString());
  ui->lblSolAdd2->setText(found ? fieldText(s, "Add2") : QString());
  ui->lblSolAdd3->setText(found ? fieldText(s, "Add3") : QString());
  ui->lblSolPh1->setText(found ? fieldText(s, "Ph1") : QString());
  ui->lblSolFax->setText(found ? fieldText(s, "Fax") : QString());
}

void TContactEntry::CheckInputs() {
  const QColor warning(kWarningRed, kWarningGreen, kWarningBlue);
  auto paint = [&](QLineEdit *edit, bool warn) {
    QPalette pal = edit->palette();
    // The normal colour comes from the form's palette, because the edit's own palette may still
    // hold the warning colour from the last check.
    pal.setColor(QPalette::Base, warn ? warning : palette().color(QPalette::Base));
    edit->setPalette(pal);
    edit->setProperty("warning", warn);
  };
  auto typeOf = [this](TDBCode *combo, const char *field) {
    // The stored code; the combo shows descriptions.
    const QString stored = fieldText(m_dm->contact, field);
    // The combo's value is ahead of the record while the user is choosing. Until its list is
    // loaded, the code stored in the record is used.
    return combo->isLoaded() ? combo->TheValue() : stored;
  };
  paint(ui->dbePh1, PhoneNeedsWarning(typeOf(ui->dbcPh1Type, "Ph1Type"), ui->dbePh1->text()));
  paint(ui->dbePh2, PhoneNeedsWarning(typeOf(ui->dbcPh2Type, "Ph2Type"), ui->dbePh2->text()));
  paint(ui->dbePh3, PhoneNeedsWarning(typeOf(ui->dbcPh3Type, "Ph3Type"), ui->dbePh3->text()));
  paint(ui->dbeEMail, EmailNeedsWarning(ui->dbeEMail->text()));
}

// ---------------------------------------------------------------------------------------------
// Record life cycle

bool TContactEntry::contactInserting() const { return m_dm->contact.state() == db::DatasetState::Insert; }

bool TContactEntry::postIfEditing(bool alsoInsert) {
  const db::DatasetState s = m_dm->contact.state();
  // An edit is posted in either case, a new contact only when alsoInsert is set. With nothing to
  // post the answer is true, so callers can go on; a refused post answers false and stops them.
  if (s == db::DatasetState::Edit || (alsoInsert && s == db::DatasetState::Insert))
    return m_dm->contact.post();
  return true;
}

void TContactEntry::NewContact() {
  // Refused in a showing from the Contact Database and also whenever the table has a master link,
  // because the table then follows the list's current row.
  if (m_modeSetUp || m_dm->contact.master()) {
    showMessage(ContactEntryForm::kNewRefused);
    return;
  }
  ui->pcContact->setCurrentWidget(ui->tsDetails);
  if (m_dm->contact.insert())
    ui->dbeSurname->setFocus();
}

void TContactEntry::DeleteContact() {
  if (m_dm->contact.isEmpty())
    return;
  // This is a warning only. The question that follows still lets the user delete the contact.
  if (const QString ref = m_dm->VendorListingRef(); !ref.isEmpty())
    messageDlg(QStringLiteral("Warning, this contact is a vendor for listing: ") + ref, MsgType::Warning, Ok);
  if (messageDlg(QStringLiteral("Delete record?"), MsgType::Confirmation, OkCancel) != Ok)
    return;
  // A contact that was never stored has no row to delete, so its entries are cancelled.
  if (contactInserting())
    m_dm->contact.cancel();
  else
    m_dm->contact.deleteRecord();
}

void TContactEntry::EditContact() {
  // Acts only from Browse, so a click during an edit or a new contact leaves the entries as they
  // are.
  if (m_dm->contact.state() == db::DatasetState::Browse)
    m_dm->contact.edit();
}

void TContactEntry::PostContact() {
  if (ContactEntryForm::editingState(m_dm->contact.state()))
    m_dm->contact.post();
}

void TContactEntry::pageChanged(int) {
  // A new contact is saved on leaving its page; an edit waits for the usual post.
  if (contactInserting() && !m_closing)
    m_dm->contact.post();
  // The invoices are opened at the first visit to the page and then kept; from there on they
  // follow the contact through the query's parameter source.
  if (ui->pcContact->currentWidget() == ui->tsInvoicing && !m_invoices)
    openInvoices();
}

void TContactEntry::openInvoices() {
  m_invoices = std::make_unique<db::Query>(kKivo);
  m_invoices->setSql(QStringLiteral("select * from invoicecontact where contact = :LinkCode"));
  m_invoices->setUpdateTable(QStringLiteral("InvoiceContact"));
  // The parameter :LinkCode takes its value from the contact table's field of that name, which is
  // what ties the invoices to the contact on the form.
  m_invoices->setParamSource(&m_dm->contact);
  // The calculated field and both callbacks are set before open, so that the first rows read
  // already get their total.
  m_invoices->addCalculatedField(QStringLiteral("InvoiceTotal"), db::FieldType::Number);
  m_invoices->onCalcFields = ContactInvoiceCalcFields;
  m_invoices->onNewRecord = ContactInvoiceNewRecord;
  m_invoices->open();
  m_invoiceSource = std::make_unique<DataSource>(m_invoices.get());
  m_invoiceModel = new DatasetModel(m_invoiceSource.get(), this);
  QStringList columns;
  // A field the table lacks is left out without an error. InvoiceRowsModel looks its values up
  // among these columns, so InvoiceType, Amount, AmountGST and AmountPaid must stay here for
  // unpaid invoices to be found.
  for (const char *f : {"Invoice", "InvoiceType", "Amount", "AmountGST", "InvoiceDate", "InvoiceTotal", "AmountPaid"})
    if (m_invoices->hasField(QLatin1String(f)))
      columns << QLatin1String(f);
  m_invoiceModel->setColumns(columns);
  m_invoiceModel->setReadOnly(true);
  m_invoiceRows = new ContactEntryForm::InvoiceRowsModel(this);
  m_invoiceRows->setSourceModel(m_invoiceModel);
  QTableView *grid = ui->grdInvoices;
  grid->setModel(m_invoiceRows);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The grid's row and the query's record move together (the colouring model sits between
  // them, row for row).
  connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &current) {
    // Nothing is to be done when showInvoiceRow is setting the row itself, when no row is current,
    // or while the model reports that it is following the query.
    if (m_invoiceSyncing || !current.isValid() || m_invoiceModel->isFollowing())
      return;
    guarded([&] {
      // If the query does not move, the highlight is put back on the record it really stands on,
      // so that the buttons do not act on a row other than the one shown.
      if (!m_invoiceModel->moveToRow(current.row()))
        showInvoiceRow(m_invoiceModel->currentRow());
    });
  });
  connect(m_invoiceModel, &DatasetModel::currentRowChanged, this, &TContactEntry::showInvoiceRow);
  showInvoiceRow(m_invoiceModel->currentRow());
  ShowLabels();
}

void TContactEntry::showInvoiceRow(int row) {
  QItemSelectionModel *sel = ui->grdInvoices->selectionModel();
  if (!sel || !m_invoiceRows)
    return;
  // Setting the current index makes the selection model send currentRowChanged, which would move
  // the query in turn. The flag makes that handler return at once.
  m_invoiceSyncing = true;
  if (row < 0) {
    sel->clear();
  } else {
    // Keeps the user's column. With no current cell the column is -1, which qMax turns into 0.
    const QModelIndex target = m_invoiceRows->index(row, qMax(0, sel->currentIndex().column()));
    if (sel->currentIndex() != target)
      sel->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ui->grdInvoices->scrollTo(target);
  }
  m_invoiceSyncing = false;
}

void TContactEntry::statusChanged() {
  db::Table &c = m_dm->contact;
  // A date can only be written into a record that is being edited, so a change of Status outside
  // an edit sets none.
  if (!ContactEntryForm::editingState(c.state()) || !c.hasField(QStringLiteral("StatusDate")))
    return;
  c.field(QStringLiteral("StatusDate")).setValue(RuleNow());
}

void TContactEntry::streetLeft() {
  db::Table &c = m_dm->contact;
  if (!ContactEntryForm::editingState(c.state()))
    return;
  // Brings the typed text into the record first, so that Street and Add2 are tested as the user
  // sees them.
  c.updateRecord();
  const QString street = text(c, "Street");
  // A suburb that is already entered is kept, and an empty street looks nothing up.
  if (street.isEmpty() || !text(c, "Add2").isEmpty())
    return;
  db::Query &q = m_dm->qStreet;
  if (!q.isActive())
    fillTypeAhead(ui->dbeStreet);
  // The list may still be closed, for instance when the street was filled without the box taking
  // the focus, so the query's state is tested again after the attempt to load it.
  if (!q.isActive() || !q.locate(QStringLiteral("street"), street))
    return;
  // Column 0 of this query feeds the type-ahead; column 1 is taken as the suburb that goes with
  // the street found.
  const QString suburb = q.fieldAt(1).asString();
  if (suburb.isEmpty())
    return;
  setText(c, "Add2", suburb);
  if (m_dm->qSuburb.isActive())
    m_dm->qSuburb.locate(QStringLiteral("add2"), suburb);
}

void TContactEntry::capitalsLeft(QLineEdit *edit, const QString &field) {
  db::Table &c = m_dm->contact;
  // Capitals are corrected for new contacts only; a stored contact keeps its spelling when its
  // edits are left.
  if (!contactInserting())
    return;
  c.updateRecord();
  QString value = c.field(field).asString();
  const QString before = value;
  AutoCaps(value);
  // AutoCaps changes value in place. Record and edit are written only on a real difference, so
  // leaving a box unchanged raises no field change.
  if (value != before) {
    c.field(field).setAsString(value);
    edit->setText(value);
  }
}

bool TContactEntry::closeContact() {
  T__dmContactEntry &m = *m_dm;
  // The plan says what to do with the record and whether to ask first; Yes swaps the planned step
  // for onYes, and any other answer keeps it. The caller, the link and the mode are touched only
  // after the step has succeeded, so a refused close leaves the showing as it was.
  const TContactHidePlan plan = m.HidePlan();
  ContactHideStep step = plan.step;
  if (plan.ask && messageDlg(kBlankContactQuestion, MsgType::Confirmation, YesNo) == Yes)
    step = plan.onYes;
  if (!m.ApplyHideStep(step))
    return false;
  if (m_caller) {
    // Moves the caller's dataset to this contact. An open edit there is cancelled first, so that
    // the move does not meet unsaved values. If the code is not among its rows, as with a contact
    // just added, the rows are read again and the search is repeated once.
    const int code = m.ContactCode();
    if (ContactEntryForm::editingState(m_caller->state()))
      m_caller->cancel();
    if (m_caller->isActive() && !m_caller->locate(QStringLiteral("code"), code)) {
      m_caller->refresh();
      m_caller->locate(QStringLiteral("code"), code);
    }
    m_caller = nullptr;
  }
  // The link goes only now: the caller's code was read above, while the link still held the table
  // on its row.
  if (m.contact.master())
    m.contact.clearMasterLink();
  m_modeSetUp = false;
  m_databaseLink = {};
  return true;
}

void TContactEntry::done(int result) {
  // A second call can arrive while a question from closeContact is open, and it must not start
  // another close. The flag also stops pageChanged from posting a new contact while the close is
  // settling it.
  if (m_closing)
    return;
  m_closing = true;
  const bool ok = guarded([this] {
    // Abort is the quiet way out of guarded: it turns a refused close into a false answer without
    // another message.
    if (!closeContact())
      throw db::Abort();
  });
  m_closing = false;
  if (!ok)
    return;  // the entries stay on the form
  TStdForm::done(result);
}

void TContactEntry::changeEvent(QEvent *event) {
  // When the window becomes active again the contact is read anew, since other windows may have
  // changed it in the meantime. Entries under way are left alone.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    guarded([this] {
      UpdateTickMarks();
      // The invoices query follows the contact: a refresh while the invoice editor holds a row
      // (the form is activated again around the modal editor) would drop that row under it.
      const bool invoiceOpen = m_invoices && ContactEntryForm::editingState(m_invoices->state());
      if (!ContactEntryForm::editingState(m_dm->contact.state()) && !invoiceOpen)
        m_dm->contact.refresh();
    });
  }
  TStdForm::changeEvent(event);
}

db::Dataset *TContactEntry::NavigatorDataset() const {
  // From the Contact Database the form follows the list's row: moving the list moves the form.
  return m_modeSetUp && m_databaseLink.list ? m_databaseLink.list : &m_dm->contact;
}

void TContactEntry::keyPressEvent(QKeyEvent *event) {
  db::Dataset *nav = NavigatorDataset();
  switch (event->key()) {
  case Qt::Key_PageUp:
    // The page keys move only while the dataset being walked is in Browse. The key is consumed in
    // either case and does not reach the base class.
    if (nav->state() == db::DatasetState::Browse)
      guarded([nav] { nav->prior(); });
    return;
  case Qt::Key_PageDown:
    if (nav->state() == db::DatasetState::Browse)
      guarded([nav] { nav->next(); });
    return;
  case Qt::Key_F4:
    if (!m_modeSetUp)
      guarded([this] { LookupContact(); });
    return;
  case Qt::Key_P:
    // P without Ctrl leaves the switch and is handled by the base class like any other key.
    if (event->modifiers() & Qt::ControlModifier) {
      guarded([this] { PrintReports(); });
      return;
    }
    break;
  case Qt::Key_Escape:
    // Escape drops the edit or the new contact, as a navigator's Cancel does; the window's close
    // button hides the window, not Escape.
    if (ContactEntryForm::editingState(m_dm->contact.state()))
      guarded([this] {
        m_dm->contact.cancel();
        m_dm->contact.refresh();  // as stored now, should another workstation have saved it
      });
    return;
  default: break;
  }
  TStdForm::keyPressEvent(event);
}

bool TContactEntry::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    // Enter moves on to the next control and is consumed, so it does not press a default button.
    // With Shift, Ctrl or another modifier it passes through, and a widget that is neither a line
    // edit nor a combo box keeps its Enter.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier &&
        (qobject_cast<QLineEdit *>(watched) || qobject_cast<QComboBox *>(watched))) {
      focusNextChild();
      return true;
    }
  }
  // Focus and mouse events are only observed here and then passed on, unlike Enter. The filter
  // runs before the edit handles its focus, so the list is loaded by then.
  if (event->type() == QEvent::FocusIn)
    if (auto *edit = qobject_cast<QLineEdit *>(watched); edit && m_typeAheads.contains(edit))
      guarded([this, edit] { fillTypeAhead(edit); });
  if (event->type() == QEvent::MouseButtonRelease && (watched == ui->dbpPhoto || watched == ui->dbpBusinessCard)) {
    const bool card = watched == ui->dbpBusinessCard;
    guarded([this, card] { ShowPhoto(card); });
  }
  return TStdForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Activities

void TContactEntry::SetActivityFilter(int completedTab, int typeTab) {
  // The indexes given may differ from what the bars show, so the bars are set to match. Their
  // signals are blocked meanwhile, because setCurrentIndex would otherwise call this method again
  // while the second bar is still on its old tab.
  if (m_completedTabs->currentIndex() != completedTab) {
    const QSignalBlocker block(m_completedTabs);
    m_completedTabs->setCurrentIndex(completedTab);
  }
  if (m_typeTabs->currentIndex() != typeTab) {
    const QSignalBlocker block(m_typeTabs);
    m_typeTabs->setCurrentIndex(typeTab);
  }
  m_dm->SetActivityFilter(completedTab, typeTab);
  ShowLabels();
}

void TContactEntry::AddActivity() {
  // An activity needs a stored contact, so an unsaved new one is turned away. An open edit is
  // posted first, and if that fails nothing is added.
  if (contactInserting() || m_dm->contact.isEmpty() || !postIfEditing(false))
    return;
  contactScreens().ShowAddActivityRefresh(m_dm->ContactCode(), SelectedListing(), 0, 0, &m_dm->Activity);
  m_dm->Activity.refresh();
  // The contact's row supplies NextContact and ActivityCount for the captions, and a new activity
  // can change both.
  m_dm->contact.refresh();
}

void TContactEntry::EditActivity() {
  if (contactInserting() || m_dm->contact.isEmpty() || !postIfEditing(false))
    return;
  db::Table &a = m_dm->Activity;
  // Code and Sys_no are passed together to name the activity, where AddActivity passes 0 for both.
  // With no activity in the grid the screen is skipped, but both tables are still read again.
  if (!a.isEmpty())
    contactScreens().ShowAddActivity(m_dm->ContactCode(), 0, a.field(fields::kCode).asInteger(),
                                     a.field(QStringLiteral("Sys_no")).asInteger());
  a.refresh();
  m_dm->contact.refresh();
}

void TContactEntry::DeleteActivity() {
  // Unlike adding and editing, this posts a new contact as well and does not turn it away.
  if (!postIfEditing(true))
    return;
  db::Table &a = m_dm->Activity;
  if (!a.isEmpty() && messageDlg(QStringLiteral("Delete Activity Record?"), MsgType::Confirmation, YesNo) == Yes)
    a.deleteRecord();
  m_dm->contact.refresh();
}

void TContactEntry::Templates() {
  if (contactInserting() || m_dm->contact.isEmpty())
    return;
  const QString name = contactScreens().SelectTemplate(QStringLiteral("C"));
  // An empty name means that no template was chosen. The activities are read again only when the
  // templater answers true.
  if (!name.isEmpty() && contactScreens().ShowTaskTemplater(m_dm->ContactCode(), 0, name))
    m_dm->Activity.refresh();
}

void TContactEntry::NewTemplate() {
  contactScreens().ShowTaskTemplateFromActivity(m_dm->Activity, QStringLiteral("C"));
}

void TContactEntry::Visits() {
  if (contactInserting() || m_dm->contact.isEmpty())
    return;
  contactScreens().ShowPropertyInspectionEditor(m_dm->ContactCode());
  m_dm->contact.refresh();
}

void TContactEntry::SmartLetter() {
  if (contactInserting() || m_dm->contact.isEmpty())
    return;
  contactScreens().ShowSmartLetterAdd(m_dm->ContactCode(), 0);
  m_dm->contact.refresh();
}

void TContactEntry::QuickAdd(int count, bool months) {
  // count stands for days, or for months when the flag is set: sbQuick14 passes 14 and false,
  // sbQuick2M passes 2 and true.
  m_dm->AddQuickFollowUp(count, months);
  ShowLabels();
}

void TContactEntry::InsertDate() {
  // The stamp is the short day name, the day, the short month name and the year, with a blank
  // behind it to type on. Pasting puts it at the cursor of the comments box and leaves it on the
  // clipboard in place of what was there.
  const QString stamp = RuleNow().date().toString(QStringLiteral("ddd dd MMM yyyy")) + QLatin1Char(' ');
  QGuiApplication::clipboard()->setText(stamp);
  ui->dbmExtraComments->setFocus();
  ui->dbmExtraComments->paste();
}

// ---------------------------------------------------------------------------------------------
// Toolbar

void TContactEntry::PrintReports() {
  if (m_dm->contact.isEmpty())
    return;
  // Cleared first, so that the row added next is the only one. It carries the selected listing and
  // property, each 0 while the property link is off.
  m_dm->ClearReportTmp();
  m_dm->AddCurrentToReport(1, 1, QStringLiteral("B"), SelectedListing(), SelectedProperty());
  // Letters are added as the conditions hold: Z alone, ZD with a listing, ZX on the invoicing
  // page, and ZDX with both.
  QString categories = QStringLiteral("Z");
  if (SelectedListing() != 0)
    categories += QLatin1Char('D');
  const TPermission *p = UserPermission();
  if (p && p->Invoicing && ui->pcContact->currentWidget() == ui->tsInvoicing) {
    categories += QLatin1Char('X');
    // The invoice reports read the report module's invoice query: it follows this contact.
    if (TReportDS *reports = ReportDS()) {
      db::Query &invoices = reports->qContactInvoice;
      invoices.setParam(QStringLiteral("LinkCode"), m_dm->contact.field(QStringLiteral("LinkCode")).asString());
      // Closing and opening runs the query again with the LinkCode just set; a query left open
      // would keep the rows of the contact before.
      invoices.close();
      invoices.open();
    }
  }
  documentServices().ShowSelectReports(categories);
}

void TContactEntry::PrintLetter() {
  if (m_dm->contact.isEmpty())
    return;
  m_dm->ClearReportTmp();
  m_dm->AddCurrentToReport(1, 1, QStringLiteral("B"), SelectedListing(), SelectedProperty());
  QString file;
  // A letter needs both a true answer and a file name. Without them nothing is written, but the
  // activities are still read again at the end.
  if (documentServices().GetLetterFileName({LetterType(LetterKind::Contacts)}, file) && !file.isEmpty()) {
    // The report data is prepared before ReportDS is asked for it, and the pointer is still tested
    // for null before SperCurr is touched.
    CreateAndInitialiseReportsStuff(QStringLiteral("Z"));
    const QString sper = ActingSperCode();
    TReportDS *reports = ReportDS();
    // Puts SperCurr on the row of the acting code; when that code is O, the contact's own Sper
    // takes its place.
    if (reports && reports->SperCurr.isActive())
      reports->SperCurr.locate(QStringLiteral("LinkCode"),
                               sper == QLatin1String("O") ? text(m_dm->contact, "Sper") : sper);
    documentServices().DoLetter(file, reports, 0);
    raise();
  }
  m_dm->Activity.refresh();
}

void TContactEntry::SendEmail() {
  // The wizard gets -1 when no listing is selected. The activity noted below calls SelectedListing
  // again and so gets 0 in that case.
  const int listing = SelectedListing() != 0 ? SelectedListing() : -1;
  const QString email = text(m_dm->contact, "EMail").trimmed();
  if (email.isEmpty())
    return;
  const EmailClientChoice choice = documentServices().SelectEmailClient();
  // This choice hands the address to the system and ends here. No activity is noted, because the
  // program does not learn what becomes of the mail.
  if (choice == EmailClientChoice::Windows) {
    OpenUrl(MailtoUrl(email));
    return;
  }
  if (choice != EmailClientChoice::BuiltIn && choice != EmailClientChoice::Wizard)
    return;
  // Taken before the dialogs open, so the recipient and the activity noted afterwards belong to
  // the same contact.
  const int code = m_dm->ContactCode();
  TEmailMetaData message;
  QString sender;
  if (const TPermission *p = UserPermission()) {
    // The sender's address is that of the contact whose linkcode is the user's SperCode. Without a
    // permission record or a matching contact it stays empty.
    db::Query q(kKivo);
    q.setSql(QStringLiteral("select email from contact where linkcode = :sper"));
    q.setParam(QStringLiteral("sper"), p->SperCode);
    q.open();
    if (!q.isEmpty())
      sender = q.fieldAt(0).asString();
  }
  message.FromAddress = sender;
  message.AddRecipient(email, code);
  if (choice == EmailClientChoice::Wizard && !documentServices().ShowEmailWizard(code, listing, message, 1, sender))
    return;
  // Noted only when the contact's address was still on the lists it went to.
  if (documentServices().ShowEmailClient(message) && HasRecipient(message, email)) {
    AddActivityNow(code, SelectedListing(), QStringLiteral("N"), false, true, SentEmailNote(message));
    m_dm->Activity.refresh();
    m_dm->contact.refresh();
  }
}

void TContactEntry::FindProperties() {
  if (m_dm->contact.isEmpty())
    return;
  listingScreens().ShowGallery(m_dm->ContactCode());
}

void TContactEntry::Appointments() {
  if (m_dm->contact.isEmpty())
    return;
  contactScreens().ShowToDoContact(m_dm->ContactCode(), text(m_dm->contact, "FullName"));
}

void TContactEntry::ViewListing() {
  if (m_dm->contact.isEmpty())
    return;
  bool hasListings = false;
  // Two answers come back: hasListings tells whether there was anything to choose from. A 0 while
  // it is true means that none was chosen, and then nothing is said.
  const int listing = ShowLocateVendorListing(m_dm->ContactCode(), &hasListings);
  if (!hasListings)
    showMessage(QStringLiteral("This contact is not the vendor of any listing."));
  else if (listing != 0)
    listingScreens().ShowListingEnquiry(true, true, listing);
}

void TContactEntry::UpdateLastContact() {
  if (m_dm->contact.isEmpty())
    return;
  dbSelectDatePopup2(&m_dm->contact, QStringLiteral("LastContact"), ui->sbUpdateLastContact);
}

void TContactEntry::LookupContact() {
  const int code = ShowNewContactLookup();
  if (code != 0)
    m_dm->ShowCode(code);
}

void TContactEntry::LookupByPhone() {
  const int code = ShowLookupByPhone();
  if (code == 0)
    return;
  if (!m_dm->ShowCode(code))
    showMessage(
        QStringLiteral("Could not display this Contact\nEither no contact was selected or they are probably not "
                       "registered to you"));
}

// ---------------------------------------------------------------------------------------------
// Pages

void TContactEntry::PostCodeFinder() {
  const QString host = kivoIni().readString(kPostCodeFinderSection, kPostCodeFinderKey, kPostCodeFinderDefaultHost);
  const QUrl url = PostCodeFinderUrl(host);
  // The host can come from the settings file, so the address made from it is checked before it is
  // opened, and the user is shown the text that failed.
  if (!url.isValid()) {
    showMessage(QStringLiteral("The post code finder's address in the settings is not a web address: ") + host);
    return;
  }
  OpenUrl(url);
}

QString TContactEntry::sperForCodes() const {
  // Chooses the code that GenerateCode passes on: the acting one, or, when that is O, the
  // contact's own Sper. If the contact has none either, O is used after all.
  const QString sper = ActingSperCode();
  if (sper != QLatin1String("O"))
    return sper;
  const QString own = fieldText(m_dm->contact, "Sper").trimmed();
  return own.isEmpty() ? QStringLiteral("O") : own;
}

void TContactEntry::GenerateCode() {
  ui->dbeLinkCode->setFocus();
  const QString code = ShowNewTenantCode(sperForCodes());
  if (code.isEmpty())
    return;
  db::Table &c = m_dm->contact;
  // A record in Browse has to be put into editing first, and if that is refused nothing is
  // written. During an edit or a new contact the value simply joins the other entries. The other
  // methods here that set a contact field from a button use the same test.
  if (c.state() == db::DatasetState::Browse && !c.edit())
    return;
  setText(c, "LinkCode", code);
}

void TContactEntry::PickDistinctValue(const QString &fieldName) {
  db::Table &c = m_dm->contact;
  const QString chosen = ShowSelectDistinceField(QStringLiteral("contact"), fieldName);
  if (chosen.isEmpty())
    return;
  // Text that was typed but is not in the record yet is brought in first, so the question below
  // compares with what the user sees.
  if (ContactEntryForm::editingState(c.state()))
    c.updateRecord();
  const QString current = c.field(fieldName).asString();
  // An empty field is filled without a question; one with a value is replaced only on Yes. Asking
  // comes before edit(), so a No leaves the record in Browse.
  if (!current.isEmpty() &&
      messageDlg(QStringLiteral("Replace %1 with %2").arg(current, chosen), MsgType::Confirmation, YesNo) != Yes)
    return;
  if (c.state() == db::DatasetState::Browse && !c.edit())
    return;
  c.field(fieldName).setAsString(chosen);
}

void TContactEntry::SolicitorLookup() {
  const QString code = ShowSolicitorLookup();
  if (code.isEmpty())
    return;
  db::Table &c = m_dm->contact;
  if (c.state() == db::DatasetState::Browse && !c.edit())
    return;
  setText(c, "Sol", code);
  ShowSolicitorPanel();
}

void TContactEntry::SolicitorAddEdit() {
  const QString sol = fieldText(m_dm->contact, "Sol").trimmed();
  if (!sol.isEmpty())
    contactScreens().ShowMaintSPSol(QStringLiteral("SOL"), sol);
  // Read again because the maintenance screen may have changed the solicitor whose details the
  // panel shows.
  m_dm->Sol.refresh();
  ShowSolicitorPanel();
}

void TContactEntry::SolicitorUnlink() {
  if (messageDlg(QStringLiteral("Unlink the current Solicitor from this Contact?"), MsgType::Confirmation, YesNo) !=
      Yes)
    return;
  db::Table &c = m_dm->contact;
  if (c.state() == db::DatasetState::Browse && !c.edit())
    return;
  c.field(QStringLiteral("Sol")).clear();
  ShowSolicitorPanel();
}

void TContactEntry::ShowPhoto(bool businessCard) {
  TDBPic *pic = businessCard ? ui->dbpBusinessCard : ui->dbpPhoto;
  const QString file = pic->FileName();
  // An empty name or a file that is not on the disk opens nothing, so a click on an empty picture
  // has no effect.
  if (!file.isEmpty() && QFileInfo::exists(file))
    ShowLargePhoto(file, Qt::WindowMaximized);
}

void TContactEntry::PastePhoto() {
  // The picture is filed under the LinkCode, so a contact without one has no name to store it by.
  if (fieldText(m_dm->contact, "LinkCode").trimmed().isEmpty())
    return;
  // mkpath makes missing parent folders too and succeeds when the folder already exists, so it can
  // run before each paste.
  QDir().mkpath(QDir(kivoIni().GetPicturesDir()).filePath(kContactPhotoFolder));
  ui->dbpPhoto->PasteFromClipboard(0, 0);
  ui->dbpPhoto->update();
}

void TContactEntry::InvoiceNew() {
  if (!m_invoices || fieldText(m_dm->contact, "LinkCode").trimmed().isEmpty())
    return;
  // The lambda runs inside the try block of editInvoiceRow, so a DbError while the row is being
  // made is shown and cancelled in the same way as one from the post.
  editInvoiceRow([this] {
    // The query's new-record rule gives the row its Code, number, type and date.
    if (!m_invoices->insert())
      return false;
    setText(*m_invoices, "Contact", text(m_dm->contact, "LinkCode"));
    return true;
  });
}

void TContactEntry::InvoiceEdit() {
  if (!m_invoices || m_invoices->isEmpty())
    return;
  editInvoiceRow([this] { return m_invoices->edit(); });
}

bool TContactEntry::editInvoiceRow(const std::function<bool()> &begin) {
  // A failed post leaves the row in editing for a retry; here nobody retries, and a row left so
  // would be posted unseen by the next insert, edit or move. So whatever fails (the counter,
  // the editor, the post) is said through the dialogs service and the row is cancelled.
  bool saved = false;
  try {
    // The chain stops at the first false: no editor without a row, and no post unless the editor
    // was accepted. saved is true only when all three steps succeed.
    saved = begin() && contactScreens().ShowContactInvoice(*m_invoices) && m_invoices->post();
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
  }
  // An editor that answers false arrives here too, so leaving it with Cancel drops a new row or
  // the changes to an old one.
  if (!saved && m_invoices->isActive())
    m_invoices->cancel();
  ShowLabels();
  return saved;
}

void TContactEntry::InvoiceDelete() {
  if (!m_invoices || m_invoices->isEmpty())
    return;
  if (messageDlg(QStringLiteral("Are you sure you want to delete this invoice"), MsgType::Confirmation, YesNo) == Yes)
    m_invoices->deleteRecord();
  ShowLabels();
}

double TContactEntry::InvoiceBalance() { return m_dm->InvoiceBalance(); }

void TContactEntry::ShowInvoiceBalance() { showMessage(FormatInvoiceBalance(InvoiceBalance())); }

// ---------------------------------------------------------------------------------------------
// Property link

void TContactEntry::EnableProperty(bool on) {
  // Setting the box sends toggled, which calls this method again, so the signal is blocked. After
  // a click the box already has the wanted state and this is skipped.
  if (ui->cbEnableProperty->isChecked() != on) {
    const QSignalBlocker block(ui->cbEnableProperty);
    ui->cbEnableProperty->setChecked(on);
  }
  // Listing Enquiry's module is made when the link is switched on, not while the screen repaints.
  if (on)
    CreateListingEnquiryDataModule();
  ShowListingPanel();
}

void TContactEntry::ShowListingPanel() {
  const bool on = ui->cbEnableProperty->isChecked();
  ui->pnlListing->setVisible(on);
  // The module is asked for only while the link is on, and the answer may still be null; in both
  // cases the captions are emptied.
  T__dmListingEnquiry *le = on ? dmListingEnquiry() : nullptr;
  if (!le) {
    ui->lblListingRef->clear();
    ui->lblListingStreet->clear();
    ui->lblListingPrice->clear();
    return;
  }
  ui->lblListingRef->setText(fieldText(le->Listings, "Ref"));
  // The joining blank is trimmed away when the street number or the street is empty.
  ui->lblListingStreet->setText(
      QString(fieldText(le->Prop, "StNo") + QLatin1Char(' ') + fieldText(le->Prop, "Street")).trimmed());
  ui->lblListingPrice->setText(fieldText(le->Listings, "CurrentPrice"));
  ui->dbpListingPhoto->setText(fieldText(le->Listings, "Ref"));
}

int TContactEntry::SelectedListing() const {
  // 0 stands for no listing, whether the link is off, the module has not been made, or its
  // Listings table is closed or empty.
  if (!ui->cbEnableProperty->isChecked())
    return 0;
  T__dmListingEnquiry *le = dmListingEnquiry();
  if (!le || !le->Listings.isActive() || le->Listings.isEmpty())
    return 0;
  // The code is read as a floating-point number. llround takes the nearest whole number, where a
  // plain cast would cut 41.9999 down to 41.
  return int(std::llround(le->Listings.field(fields::kCode).asFloat()));
}

int TContactEntry::SelectedProperty() const {
  // Answers 0 under the same conditions as SelectedListing, so the two can be passed on as a pair.
  if (!ui->cbEnableProperty->isChecked())
    return 0;
  T__dmListingEnquiry *le = dmListingEnquiry();
  if (!le || !le->Listings.isActive() || le->Listings.isEmpty())
    return 0;
  return int(std::llround(le->Listings.field(QStringLiteral("Property")).asFloat()));
}

void TContactEntry::ShowProperty() { listingScreens().ShowListingEnquiry(true, true, 0); }

void TContactEntry::LookupListing() {
  // Calls the creating function, since dmListingEnquiry may answer null when the property link has
  // not been switched on yet.
  T__dmListingEnquiry &le = CreateListingEnquiryDataModule();
  const int code = ShowListingLookup(&le.Listings, fields::kCode);
  if (code != 0)
    le.Listings.locate(fields::kCode, code);
  ShowListingPanel();
}

// ---------------------------------------------------------------------------------------------
// Contact Database tick marks

void TContactEntry::UpdateTickMarks() {
  // isSelected is a callback: its presence is tested here, and it is called below only when mode
  // holds. sbTick shows while the contact is ticked, and clicking it takes the tick off; clicking
  // sbTickBox sets it.
  const bool mode = m_modeSetUp && m_databaseLink.list && m_databaseLink.isSelected;
  ui->sbTickBox->setVisible(mode);
  ui->sbTick->setVisible(mode && m_databaseLink.isSelected());
}

void TContactEntry::TickContact(bool select) {
  if (m_modeSetUp && m_databaseLink.setSelected)
    m_databaseLink.setSelected(select);
  UpdateTickMarks();
}

// ---------------------------------------------------------------------------------------------
// Group buttons

void TContactEntry::LoadOwnGroupButtons() { m_groupCodes = LoadGroupButtons(this); }

QIcon GroupButtonPicture(const TGroupButton &group) {
  if (group.picture.isEmpty())
    return {};
  const QString picture = QDir(kivoIni().GetButtonsDir()).filePath(group.picture + QStringLiteral(".bmp"));
  // A null icon, for a group without a picture or with its file missing, tells LoadGroupButtons to
  // leave the button's present icon.
  return QFileInfo::exists(picture) ? QIcon(picture) : QIcon();
}

QStringList LoadGroupButtons(QWidget *form) {
  const QList<TGroupButton> groups = GroupButtons(T__dmContactEntry::GroupCodeRows());
  QStringList codes;
  // Loops over the buttons and not the groups, so the answer has kGroupButtonCount entries, with
  // empty codes after the last group. Given 5 groups, i = 5 is the first unused place: its button
  // sbGroup6 is hidden. Groups beyond the number of buttons are left out.
  for (int i = 0; i < kGroupButtonCount; ++i) {
    auto *button = form->findChild<QAbstractButton *>(QStringLiteral("sbGroup%1").arg(i + 1));
    const bool used = i < groups.size();
    codes << (used ? groups.at(i).code : QString());
    // The code has been added by now, so the list stays complete even on a form that lacks this
    // button.
    if (!button)
      continue;
    button->setProperty("tag", i + 1);
    button->setProperty("GroupCode", codes.last());
    button->setVisible(used);
    if (!used)
      continue;
    button->setToolTip(groups.at(i).hint);
    const QIcon picture = GroupButtonPicture(groups.at(i));
    if (!picture.isNull())
      button->setIcon(picture);
  }
  return codes;
}

// ---------------------------------------------------------------------------------------------
// The one form

TContactEntry &ContactEntry() {
  // Taken by reference so that the assignment reaches the static pointer. The form is made without
  // a parent, so no other widget deletes it and FreeContactEntry has to.
  QPointer<TContactEntry> &f = ContactEntryForm::instance();
  if (!f)
    f = new TContactEntry(nullptr);
  return *f;
}

// Gives null when there is no form, for callers that must not bring one into being by asking.
TContactEntry *ContactEntryIfCreated() { return ContactEntryForm::instance(); }

// Deleting a null pointer does nothing, so this may be called when the form was never made. The
// QPointer is null afterwards.
void FreeContactEntry() { delete ContactEntryForm::instance().data(); }

void ShowContactEntry(int contactCode) {
  try {
    // Making the form lies outside guarded, which is a method of the form itself. The outer
    // handler is there for a DbError raised while it is being built.
    TContactEntry &f = ContactEntry();
    // Through the form's own error handling: a contact left editing after another workstation
    // saved it is settled there rather than refused again at every showing.
    f.guarded([&] {
      // Code 0 asks for no contact in particular. The form is shown first, so that its filter is
      // in force, and then goes to the last contact under that filter.
      if (contactCode == 0) {
        f.ShowContact(QString());
        f.Module().contact.last();
        return;
      }
      f.ShowContact(QString::number(contactCode));
    });
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
  }
}

}  // namespace kivo

#include "moc_ContactEntry.cpp"
