/*
 * Shows a dialog that maps the columns of a read sheet onto detail fields, with one drop-down per
 * column in a strip above a preview of the first rows. showSheet builds the strip and the preview,
 * and takes the header row, first row and columns either from sheetDetails on an empty mapping or
 * from a matching stored profile. After every change, update runs sheetDetails again on the
 * current mapping to count details, list skipped rows and colour the preview. m_quiet is raised
 * while the code sets controls itself, so their change signals do nothing until the batch is
 * complete. Profiles are applied through applyProfile and written back through saveProfile.
 */
#include "sheetimportdialog.h"

#include "dialogsupport.h"

#include "settings/optionstore.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <array>

namespace vedolan {

namespace {

// Used both as the preview's fixed section width and as each strip cell's fixed width, so each
// drop-down sits over its own preview column.
constexpr int kColumnWidth = 150;
// The preview's vertical header has this fixed width, and the strip's left margin uses it so the
// first cell starts above column A.
constexpr int kRowHeaderWidth = 48;
// showSheet caps both the drop-downs and the preview columns at this count.
constexpr int kMaxDialogColumns = 100; // wider sheets are mapped on the command line

struct UnitName
{
    SizeUnit unit;
    const char16_t *caption;
};
struct EncodingName
{
    SheetEncoding encoding;
    const char16_t *caption;
};
// The order must match EncodingBox's items: readOptions picks the encoding by the combo's index.
constexpr std::array<EncodingName, 5> kEncodings = {{
    {SheetEncoding::Auto, u"определить"},
    {SheetEncoding::Utf8, u"UTF-8"},
    {SheetEncoding::Cp1251, u"Windows-1251"},
    {SheetEncoding::Cp866, u"CP866 (DOS)"},
    {SheetEncoding::Koi8r, u"KOI8-R"},
}};

// The order must match UnitsBox's items: mapping reads the unit by index, and unitIndex turns a
// unit back into an index.
constexpr std::array<UnitName, 3> kUnits = {{
    {SizeUnit::Millimetre, u"мм"},
    {SizeUnit::Centimetre, u"см"},
    {SizeUnit::Metre, u"м"},
}};

// Returns the unit's position in kUnits, or 0 (the first entry) when the unit is not listed.
int unitIndex(SizeUnit unit)
{
    for (std::size_t i = 0; i < kUnits.size(); ++i) {
        if (kUnits[i].unit == unit)
            return int(i);
    }
    return 0;
}

// "A", "Z", "AA" for the 0-based column.
QString columnLetters(int column)
{
    QString letters;
    // Bijective base 26 counted from 1: column 0 gives n=1 and "A"; column 26 gives n=27, so
    // (26%26) is 'A', then n=1 gives another 'A': "AA"; column 27 gives "AB".
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

QString skippedRowText(const SkippedRow &row)
{
    return QStringLiteral("Строка %1: %2").arg(row.row).arg(row.reason);
}

QString summaryText(int details, std::size_t skipped)
{
    return QStringLiteral("Деталей к импорту: %1. Строк, которые не будут импортированы: %2.")
        .arg(details)
        .arg(skipped);
}

} // namespace

// Builds and connects every control first, then calls showSheet, because that fills widgets
// created here. `sheet.name` selects the matching entry in SheetBox.
SheetImportDialog::SheetImportDialog(const QString &path, const QStringList &sheetNames,
                                     Sheet sheet, OptionStore &store, QWidget *parent)
    : QDialog(parent), m_path(path), m_profiles(store)
{
    setWindowTitle(QStringLiteral("Импорт таблицы"));
    setModal(true);

    SheetBox = new QComboBox(this);
    SheetBox->addItems(sheetNames);
    SheetBox->setCurrentText(sheet.name);
    SheetBox->setAccessibleName(QStringLiteral("Лист"));
    EncodingBox = new QComboBox(this);
    for (const EncodingName &e : kEncodings)
        EncodingBox->addItem(QString::fromUtf16(e.caption));
    EncodingBox->setAccessibleName(QStringLiteral("Кодировка"));
    HeaderRowBox = new QSpinBox(this);
    // The range set in showSheet starts at 0, and 0 is shown as this text, meaning there is no
    // header row.
    HeaderRowBox->setSpecialValueText(QStringLiteral("нет"));
    HeaderRowBox->setAccessibleName(QStringLiteral("Строка заголовка"));
    FirstRowBox = new QSpinBox(this);
    FirstRowBox->setAccessibleName(QStringLiteral("Первая строка деталей"));
    UnitsBox = new QComboBox(this);
    for (const UnitName &u : kUnits)
        UnitsBox->addItem(QString::fromUtf16(u.caption));
    UnitsBox->setAccessibleName(QStringLiteral("Единицы размеров"));
    ProfileBox = new QComboBox(this);
    // Editable with NoInsert, so a typed name stays as the current text without being added as an
    // item; index -1 starts with an empty name.
    ProfileBox->setEditable(true);
    ProfileBox->setInsertPolicy(QComboBox::NoInsert);
    ProfileBox->setMinimumWidth(200);
    ProfileBox->addItems(m_profiles.names());
    ProfileBox->setCurrentIndex(-1);
    ProfileBox->setAccessibleName(QStringLiteral("Профиль"));
    SaveProfileButton =
        makeButton("SaveProfileButton", QStringLiteral("Со&хранить профиль"),
                   QStringLiteral("Сохранить соответствие столбцов под этим именем"), this);
    SaveProfileButton->setAccessibleName(QStringLiteral("Сохранить профиль"));

    auto *top = new QHBoxLayout;
    auto *rows = new QFormLayout;
    auto *sheetLabel = buddyLabel(QStringLiteral("&Лист:"), SheetBox);
    rows->addRow(sheetLabel, SheetBox);
    rows->addRow(buddyLabel(QStringLiteral("Строка &заголовка:"), HeaderRowBox), HeaderRowBox);
    rows->addRow(buddyLabel(QStringLiteral("&Первая строка деталей:"), FirstRowBox), FirstRowBox);
    rows->addRow(buddyLabel(QStringLiteral("&Единицы размеров:"), UnitsBox), UnitsBox);
    auto *encodingLabel = buddyLabel(QStringLiteral("&Кодировка:"), EncodingBox);
    rows->addRow(encodingLabel, EncodingBox);
    // A text sheet has no sheets to choose from; a book has no encoding to choose.
    sheetLabel->setVisible(sheetNames.size() > 1);
    SheetBox->setVisible(sheetNames.size() > 1);
    encodingLabel->setVisible(sheetNames.isEmpty());
    EncodingBox->setVisible(sheetNames.isEmpty());
    top->addLayout(rows);

    auto *target = new QGroupBox(QStringLiteral("Детали таблицы"), this);
    ReplaceButton = new QRadioButton(QStringLiteral("За&менят текущий заказ"), target);
    AppendButton = new QRadioButton(QStringLiteral("&Добавляются к текущему заказу"), target);
    ReplaceButton->setChecked(true);
    auto *targetLayout = new QVBoxLayout(target);
    targetLayout->addWidget(ReplaceButton);
    targetLayout->addWidget(AppendButton);
    top->addWidget(target);

    auto *profile = new QVBoxLayout;
    profile->addWidget(buddyLabel(QStringLiteral("П&рофиль:"), ProfileBox));
    profile->addWidget(ProfileBox);
    profile->addWidget(SaveProfileButton);
    profile->addStretch();
    top->addLayout(profile);
    top->addStretch();

    // The meanings of the columns in a strip above the preview, scrolled with it.
    m_columnArea = new QScrollArea(this);
    m_columnArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_columnArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_columnArea->setFrameShape(QFrame::NoFrame);
    m_columnArea->setWidgetResizable(false);
    m_columnStrip = new QWidget;
    m_columnArea->setWidget(m_columnStrip);

    Preview = new QTableWidget(this);
    Preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Preview->setAccessibleName(QStringLiteral("Первые строки таблицы"));
    Preview->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Preview->horizontalHeader()->setDefaultSectionSize(kColumnWidth);
    Preview->verticalHeader()->setFixedWidth(kRowHeaderWidth);
    Preview->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    Preview->setMinimumHeight(260);
    // Both directions are connected; setValue emits valueChanged only on a real change, so the
    // echo ends after one round.
    connect(Preview->horizontalScrollBar(), &QScrollBar::valueChanged,
            m_columnArea->horizontalScrollBar(), &QScrollBar::setValue);
    connect(m_columnArea->horizontalScrollBar(), &QScrollBar::valueChanged,
            Preview->horizontalScrollBar(), &QScrollBar::setValue);

    SummaryLabel = new QLabel(this);
    SummaryLabel->setWordWrap(true);
    SkippedList = new QListWidget(this);
    SkippedList->setMaximumHeight(80);
    auto *skippedLabel =
        buddyLabel(QStringLiteral("Строки, которые &не будут импортированы:"), SkippedList);

    ImportButton = makeButton("ImportButton", QStringLiteral("&Импортировать"),
                              QStringLiteral("Импортировать прочитанные детали"), this);
    ImportButton->setDefault(true);
    CancelButton = makeButton("CancelButton", dlgmsg::cancelCaption(),
                              QStringLiteral("Закрыть без импорта"), this);
    connect(ImportButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(SummaryLabel, 1);
    buttons->addWidget(ImportButton);
    buttons->addWidget(CancelButton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(new QLabel(QStringLiteral("Назначение столбцов и первые строки таблицы:")));
    layout->addWidget(m_columnArea);
    layout->addWidget(Preview, 1);
    layout->addWidget(skippedLabel);
    layout->addWidget(SkippedList);
    layout->addLayout(buttons);
    resize(900, 640);

    // activated fires only on a user choice, so the setCurrentText call above does not read the
    // file again; a new sheet or encoding reads it anew through readChosenSheet.
    connect(SheetBox, &QComboBox::activated, this, [this] { readChosenSheet(); });
    connect(EncodingBox, &QComboBox::activated, this, [this] { readChosenSheet(); });
    connect(HeaderRowBox, &QSpinBox::valueChanged, this, [this] { headerRowChanged(); });
    connect(FirstRowBox, &QSpinBox::valueChanged, this, [this] { update(); });
    connect(UnitsBox, &QComboBox::currentIndexChanged, this, [this] { update(); });
    // Choosing a listed profile applies it; typing a name only enables the save button when the
    // trimmed text is not empty.
    connect(ProfileBox, &QComboBox::activated, this,
            [this](int index) { applyProfile(ProfileBox->itemText(index)); });
    connect(ProfileBox, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        SaveProfileButton->setEnabled(!text.trimmed().isEmpty());
    });
    // Starts disabled because the empty name set before the connection never reached the handler
    // above.
    SaveProfileButton->setEnabled(false);
    connect(SaveProfileButton, &QPushButton::clicked, this, [this] { saveProfile(); });

    showSheet(std::move(sheet));
    // The meanings of the columns are what the dialog is for: the keyboard starts there.
    if (!ColumnBoxes.empty())
        ColumnBoxes.front()->setFocus(Qt::OtherFocusReason);
}

void SheetImportDialog::showSheet(Sheet sheet)
{
    m_sheet = std::move(sheet);
    // Kept raised while controls are rebuilt and preset, so new combos and spin boxes do not call
    // columnChanged, headerRowChanged or update on half-built state.
    m_quiet = true;
    // One drop-down per column of the widest row.
    int columns = 1;
    for (const QStringList &row : m_sheet.rows)
        columns = std::max(columns, int(row.size()));
    columns = std::min(columns, kMaxDialogColumns);
    // Deleting the old direct children (the cells) also deletes the old boxes they hold, so
    // ColumnBoxes must be emptied before it is refilled.
    delete m_columnStrip->layout();
    qDeleteAll(m_columnStrip->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    ColumnBoxes.clear();
    auto *strip = new QHBoxLayout(m_columnStrip);
    strip->setContentsMargins(kRowHeaderWidth + Preview->frameWidth(), 0, 0, 0);
    strip->setSpacing(0);
    for (int c = 0; c < columns; ++c) {
        auto *box = new QComboBox(m_columnStrip);
        // Item 0 "—" carries -1 for no field; every other item carries its SheetField number,
        // which mapping and setColumns read through the item data.
        box->addItem(QStringLiteral("—"), -1);
        for (int f = 0; f < kSheetFieldCount; ++f)
            box->addItem(sheetFieldCaption(SheetField(f)), f);
        const QString name = QStringLiteral("Столбец %1").arg(columnLetters(c));
        box->setAccessibleName(name);
        auto *label = buddyLabel(name, box);
        auto *cell = new QWidget(m_columnStrip);
        cell->setFixedWidth(kColumnWidth);
        auto *cellLayout = new QVBoxLayout(cell);
        cellLayout->setContentsMargins(2, 0, 2, 2);
        label->setParent(cell);
        box->setParent(cell);
        cellLayout->addWidget(label);
        cellLayout->addWidget(box);
        strip->addWidget(cell);
        ColumnBoxes.push_back(box);
        connect(box, &QComboBox::currentIndexChanged, this, [this, c] { columnChanged(c); });
    }
    m_columnStrip->adjustSize();
    // The vertical scroll bar is off, so the area must be exactly as tall as the strip.
    m_columnArea->setFixedHeight(m_columnStrip->sizeHint().height());

    const int previewRows = std::min<int>(int(m_sheet.rows.size()), kPreviewRows);
    Preview->clear();
    Preview->setColumnCount(columns);
    Preview->setRowCount(previewRows);
    QStringList letters;
    for (int c = 0; c < columns; ++c)
        letters.append(columnLetters(c));
    Preview->setHorizontalHeaderLabels(letters);
    for (int r = 0; r < previewRows; ++r) {
        for (int c = 0; c < columns; ++c)
            Preview->setItem(r, c, new QTableWidgetItem(m_sheet.cell(r, c)));
    }

    // With 5 rows the header can be 0..5 (0 meaning none) and the first row 1..5; the max keeps a
    // valid range for an empty sheet.
    const int rows = std::max(1, int(m_sheet.rows.size()));
    HeaderRowBox->setRange(0, rows);
    FirstRowBox->setRange(1, rows);
    // The mapping found by the header's names, unless a profile knows this header.
    int header = 0, first = 1;
    std::map<SheetField, int> found;
    try {
        const SheetDetails details = sheetDetails(m_sheet, SheetMapping{}, m_path);
        header = details.headerRow;
        first = details.firstRow;
        found = details.columns;
    } catch (const importing::FormatError &) {
        header = findHeaderRow(m_sheet) + 1;
        first = header + 1;
    }
    setRows(header, first);
    setColumns(found);
    // Cleared before the profile lookup so applyProfile's own update runs. A matching profile
    // replaces the automatic mapping; that update is why the function returns early.
    m_quiet = false;
    if (const auto match = m_profiles.matching(m_sheet)) {
        ProfileBox->setCurrentText(match->first);
        applyProfile(match->first);
        return;
    }
    update();
}

// On failure the previous sheet stays on screen; the summary shows the error and import stays
// disabled until a later update succeeds.
void SheetImportDialog::readChosenSheet()
{
    try {
        showSheet(readSheetFile(m_path, readOptions()));
    } catch (const importing::FormatError &e) {
        SummaryLabel->setText(e.message);
        ImportButton->setEnabled(false);
    }
}

void SheetImportDialog::setRows(int header, int first)
{
    // Saves and restores m_quiet, so this works both inside a quiet batch and outside one. The
    // header is set before the first row, and each value is clamped to its spin box range.
    const bool quiet = std::exchange(m_quiet, true);
    HeaderRowBox->setValue(header);
    FirstRowBox->setValue(first);
    m_quiet = quiet;
}

void SheetImportDialog::setColumns(const std::map<SheetField, int> &columns)
{
    // A field taken earlier no longer links two columns once all boxes are reset. Every box
    // returns to "—", then each field's box is set; columns beyond the last drop-down are ignored.
    m_taken.reset();
    const bool quiet = std::exchange(m_quiet, true);
    for (QComboBox *box : ColumnBoxes)
        box->setCurrentIndex(0);
    for (const auto &[field, column] : columns) {
        if (column < int(ColumnBoxes.size()))
            ColumnBoxes[std::size_t(column)]->setCurrentIndex(
                ColumnBoxes[std::size_t(column)]->findData(int(field)));
    }
    m_quiet = quiet;
}

void SheetImportDialog::headerRowChanged()
{
    // Programmatic changes come with m_quiet raised and are ignored here.
    if (m_quiet)
        return;
    // The columns as the names of the new header row give them.
    const int header = HeaderRowBox->value();
    std::map<SheetField, int> columns;
    int first = header + 1;
    if (header > 0) {
        try {
            SheetMapping byHeader;
            byHeader.headerRow = header;
            const SheetDetails details = sheetDetails(m_sheet, byHeader, m_path);
            columns = details.columns;
            first = details.firstRow;
        } catch (const importing::FormatError &) {
        }
    }
    setRows(header, first);
    setColumns(columns);
    update();
}

void SheetImportDialog::columnChanged(int column)
{
    if (m_quiet)
        return;
    // Raised while other boxes are reset, so their own columnChanged returns at once.
    const bool quiet = std::exchange(m_quiet, true);
    // Stepping through the list with the arrow keys passes other fields: one taken from another
    // column on the way goes back to it when this column moves on.
    if (m_taken && m_taken->by == column) {
        QComboBox *from = ColumnBoxes[std::size_t(m_taken->from)];
        if (from->currentIndex() == 0)
            from->setCurrentIndex(from->findData(m_taken->field));
    }
    m_taken.reset();
    // A field is read from one column: another column that had it gives it up.
    const int field = ColumnBoxes[std::size_t(column)]->currentData().toInt();
    // "—" (-1) takes nothing. Because each field is held by one column at most, this loop clears
    // at most one other box, and m_taken records it.
    if (field >= 0) {
        for (std::size_t c = 0; c < ColumnBoxes.size(); ++c) {
            if (int(c) != column && ColumnBoxes[c]->currentData().toInt() == field) {
                ColumnBoxes[c]->setCurrentIndex(0);
                m_taken = TakenField{int(c), column, field};
            }
        }
    }
    m_quiet = quiet;
    update();
}

// The sheet is named by SheetBox's text; an index of -1 falls back to the first encoding.
SheetReadOptions SheetImportDialog::readOptions() const
{
    return {SheetBox->currentText(),
            kEncodings[std::size_t(std::max(0, EncodingBox->currentIndex()))].encoding};
}

SheetMapping SheetImportDialog::mapping() const
{
    SheetMapping m;
    m.headerRow = HeaderRowBox->value();
    m.firstRow = FirstRowBox->value();
    // Set on every mapping built here, whether or not any column is chosen.
    m.onlyGiven = true;
    for (std::size_t c = 0; c < ColumnBoxes.size(); ++c) {
        const int field = ColumnBoxes[c]->currentData().toInt();
        // Column indexes are 0-based, matching the drop-downs' positions.
        if (field >= 0)
            m.columns[SheetField(field)] = int(c);
    }
    // An index of -1 falls back to the first unit.
    m.units = kUnits[std::size_t(std::max(0, UnitsBox->currentIndex()))].unit;
    return m;
}

SheetImportOptions SheetImportDialog::options() const
{
    SheetImportOptions o;
    o.read = readOptions();
    // The name of the sheet actually shown, which can differ from SheetBox's text when reading the
    // chosen sheet failed.
    o.read.sheetName = m_sheet.name;
    o.mapping = mapping();
    o.append = AppendButton->isChecked();
    return o;
}

void SheetImportDialog::update()
{
    if (m_quiet)
        return;
    // Reset first, so after a FormatError the list is empty and import stays disabled.
    m_skipped.clear();
    m_details = 0;
    try {
        const SheetDetails details = sheetDetails(m_sheet, mapping(), m_path);
        m_details = int(details.details.size());
        m_skipped = details.skipped;
        SummaryLabel->setText(summaryText(m_details, m_skipped.size()));
    } catch (const importing::FormatError &e) {
        SummaryLabel->setText(e.message);
    }
    SkippedList->clear();
    for (const SkippedRow &row : m_skipped)
        SkippedList->addItem(skippedRowText(row));
    ImportButton->setEnabled(m_details > 0);

    // The preview marks the header, the rows above the details and the rows left out.
    const int header = HeaderRowBox->value();
    const int first = FirstRowBox->value();
    for (int r = 0; r < Preview->rowCount(); ++r) {
        const int row = r + 1;
        const bool skipped = std::any_of(m_skipped.begin(), m_skipped.end(),
                                         [row](const SkippedRow &s) { return s.row == row; });
        QBrush background;
        if (row == header)
            background = QColor(220, 228, 240);
        else if (skipped)
            background = QColor(250, 215, 215);
        const QColor text = row < first && row != header ? QColor(140, 140, 140) : QColor();
        for (int c = 0; c < Preview->columnCount(); ++c) {
            // showSheet filled every cell of the preview, so each item exists.
            QTableWidgetItem *item = Preview->item(r, c);
            item->setBackground(background);
            item->setForeground(text.isValid() ? QBrush(text) : QBrush());
        }
    }
}

// An unknown name does nothing. headerRowIn's index is 0-based: r=0 with rowsBelowHeader 1 gives
// header 1 and first row 2.
void SheetImportDialog::applyProfile(const QString &name)
{
    const auto p = m_profiles.profile(name);
    if (!p)
        return;
    const bool quiet = std::exchange(m_quiet, true);
    // The header of the profile where this sheet has it; else the rows stay as they are.
    if (const std::optional<int> r = p->headerRowIn(m_sheet))
        setRows(*r + 1, *r + 1 + p->rowsBelowHeader);
    setColumns(p->columns);
    UnitsBox->setCurrentIndex(unitIndex(p->units));
    m_quiet = quiet;
    update();
}

void SheetImportDialog::saveProfile()
{
    const SheetMapping m = mapping();
    SheetProfile p;
    // The header names are stored only when the header row lies within the sheet.
    if (m.headerRow > 0 && m.headerRow <= int(m_sheet.rows.size()))
        p.headers = SheetProfiles::headersOf(m_sheet.rows[std::size_t(m.headerRow - 1)]);
    // Header 2, first 3 gives 1; header 0, first 3 gives 3; header 3, first 2 gives max(1,-1)=1.
    p.rowsBelowHeader = std::max(1, m.firstRow - m.headerRow);
    p.columns = m.columns;
    p.units = m.units;
    const QString name = m_profiles.save(ProfileBox->currentText(), p);
    // An empty name from save leaves the list as it is.
    if (name.isEmpty())
        return;
    // Rebuilding the list with m_quiet raised; the saved name becomes the current text.
    const bool quiet = std::exchange(m_quiet, true);
    ProfileBox->clear();
    ProfileBox->addItems(m_profiles.names());
    ProfileBox->setCurrentText(name);
    m_quiet = quiet;
}

} // namespace vedolan
