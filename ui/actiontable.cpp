/*
 * Holds the single command table, which is checked at compile time to have one row per ActionId in
 * enum order, so a row's index equals its id. The constructor makes one QAction per row, owned by
 * the owner widget, with its caption, tips, short-cut and icon. A second pass then ties each
 * drop-down entry to the command it stands for. command() resolves an entry to that command by
 * reading the same table. printerIcon supplies the one picture the style lacks.
 */
#include "actiontable.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace vedolan {

namespace {

using A = ActionId;
using S = QStyle;

// The style has no picture of a printer: this one is drawn.
constexpr int kPrinterIcon = -2;

// Draws on a transparent 32 x 32 pixmap in painting order: the paper, then the body partly
// covering it (the paper ends at y 13.5, the body starts at 11.5), then the printed sheet over the
// body. The .5 coordinates put the outlines on pixel centres.
QIcon printerIcon()
{
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9.5, 3.5, 13, 10)); // the paper going in
    p.setBrush(QColor(150, 155, 165));
    p.drawRoundedRect(QRectF(3.5, 11.5, 25, 12), 2, 2); // the body
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8.5, 19.5, 15, 10)); // the printed sheet
    p.setPen(QPen(QColor(90, 90, 90), 1));
    // Two grey lines at y 23 and 26 stand for print on the sheet.
    for (int y : {23, 26})
        p.drawLine(11, y, 21, y);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 170, 60));
    p.drawEllipse(QRectF(23, 14, 3, 3)); // the lamp
    return QIcon(picture);
}

// clang-format off
constexpr ActionRow kRows[] = {
    {A::WrkNew, u"Новый", u"Создать новый заказ", "Ctrl+N", S::SP_FileIcon},
    {A::NewEmptyDrop, u"Пустой заказ", u"Создать новый заказ", nullptr, -1, A::WrkNew},
    {A::NewImportMenu, u"Импортировать детали", u"", nullptr, -1},
    {A::WrkOpen, u"Считать", u"Считать существующий заказ", "Ctrl+O", S::SP_DialogOpenButton},
    {A::WrkSave, u"Сохранить", u"Сохранить заказ в базе данных", "Ctrl+S", S::SP_DialogSaveButton},
    {A::SaveOrderDrop, u"Заказ", u"Сохранить заказ в базе данных", nullptr, -1, A::WrkSave},
    {A::SaveProduct, u"Сохранить как изделие...", u"Сохранить список деталей текущего заказа как изделие"},
    {A::SaveProductDrop, u"Изделие...", u"Сохранить список деталей текущего заказа как изделие", nullptr, -1, A::SaveProduct},
    {A::SaveDetailList, u"Сохранить список деталей...", u"Позволяет сохранить список деталей в текстовом файле"},
    {A::SaveDetailListDrop, u"Список деталей...", u"Позволяет сохранить список деталей в текстовом файле", nullptr, -1, A::SaveDetailList},
    {A::SavePageDrop, u"Лист...", u"Сохранить текущий лист раскроя в файле", nullptr, -1, A::SavePage},
    {A::SaveMapDrop, u"Карту раскроя...", u"Сохранить все листы раскроя в папке", nullptr, -1, A::SaveMap},
    {A::WrkEdit, u"Ввод", u"Ввод/корректировка данных по заказу", "Ctrl+E", S::SP_FileDialogDetailedView},
    {A::WrkAdd, u"&Добавить", u"Добавить в открытый заказ детали другого заказа или изделия"},
    {A::AddOrder, u"Заказ...", u"Добавить в открытый заказ детали другого заказа или изделия"},
    {A::AddProduct, u"Изделие...", u"Добавить в открытый заказ детали другого заказа или изделия"},

    {A::ImportMenu, u"&Импорт", u""},
    {A::ImportKomandor, u"&Komandor", u""},
    {A::ImportFormattedText, u"&Форматированный текст", u""},
    {A::ImportTextList, u"Список деталей из текстового файла", u""},
    {A::ImportBazis, u"Спецификация Базис-мебельщик", u""},
    {A::ImportBcad, u"Формат экспорта bCAD", u""},
    {A::ImportSolidEdge, u"Спецификация Solid Edge", u""},
    {A::Import3DConstructor, u"Файл экспорта 3D-Constructor", u""},
    {A::ImportBatch, u"Пакетный файл", u""},
    {A::ImportSheet, u"&Таблица (Excel, LibreOffice, CSV)...", u"Импорт списка деталей из таблицы .xlsx, .xls, .ods или CSV"},

    {A::WrkCalculate, u"Расчет", u"Расчет карты раскроя открытого заказа", "F9", S::SP_MediaPlay},
    {A::WrkPrint, u"Печать", u"Печать карты раскроя по заказу", "Ctrl+P", kPrinterIcon},
    {A::PrintMapsDrop, u"Печатать карты раскроя", u"Печать карты раскроя по заказу", nullptr, -1, A::WrkPrint},
    {A::LabelsMenu, u"Печать марок", u""},
    {A::LabelsDetails, u"На детали...", u""},
    {A::LabelsOffcuts, u"На полученные остатки...", u""},
    {A::LabelsDropMenu, u"Печатать марки", u"", nullptr, -1, A::LabelsMenu},
    {A::LabelsDetailsDrop, u"На детали", u"", nullptr, -1, A::LabelsDetails},
    {A::LabelsOffcutsDrop, u"На полученные остатки", u"", nullptr, -1, A::LabelsOffcuts},
    {A::SpecMenu, u"Спецификация", u"Вывод на печать сводной таблице по заказу"},
    {A::SpecPrint, u"&Печать...", u"Вывод на печать сводной таблице по заказу"},
    {A::SpecExcel, u"Просмотр в E&xcel...", u"Вывод на печать сводной таблице по заказу"},
    {A::SpecPrintDrop, u"Печатать спецификацию", u"Вывод на печать сводной таблице по заказу", nullptr, -1, A::SpecPrint},
    {A::ProductionTask, u"Производственное задание", u""},
    {A::ReportMenu, u"Информация о раскрое", u"Просмотр информации о раскрое"},
    {A::ReportSave, u"Сохранить в файле...", u"Просмотр информации о раскрое"},
    {A::ReportPrint, u"Печать...", u"Просмотр информации о раскрое"},

    {A::MaterialMenu, u"&Материал", u"Операции работы со списком материалов, базой отходов"},
    {A::Materials, u"Список материалов...", u"Операции работы со списком материалов, базой отходов"},
    {A::MaterialsExcel, u"Экспорт списка в Excel", u"Операции работы со списком материалов, базой отходов"},
    {A::OffcutBase, u"Редактирование базы остатков...", u"Операции работы со списком материалов, базой отходов"},
    {A::OffcutsRemoveUsed, u"Удалить из базы использованные деловые остатки", u"Операции работы со списком материалов, базой отходов"},
    {A::OffcutsRecalc, u"Пересчет деловых остатков", u"Операции работы со списком материалов, базой отходов"},
    {A::ProductsMenu, u"&Изделия", u""},
    {A::ProductCatalogue, u"Каталог изделий...", u""},
    {A::ProductAddToOrder, u"Добавить в заказ...", u"", nullptr, -1, A::AddProduct},

    {A::ServiceMenu, u"&Сервис", u""},
    {A::ArchiveMenu, u"&Архив", u""},
    {A::ArchiveSave, u"&Архивировать данные", u""},
    {A::ArchiveRestore, u"&Восстановить", u""},
    {A::DbLocation, u"Размещение базы данных...", u""},
    {A::DbRepair, u"Восстановить базы данных", u""},
    {A::DbImportOld, u"Импорт базы данных предыдущей версии...", u""},
    {A::Settings, u"Настройки...", u""},

    {A::HelpButton, u"Справка", u"Получение справки о работе с программой", nullptr, S::SP_DialogHelpButton, A::HelpContents},
    {A::HelpContents, u"&Помощь...", u"Получение справки о работе с программой", "F1"},
    {A::DayTip, u"Совет дня...", u"Совет дня..."},
    {A::About, u"&О программе", u"Получение информации о версии программы"},
    {A::Exit, u"&Выход", u"Завершение работы программы", nullptr, S::SP_DialogCloseButton},

    {A::FirstPage, u"П&ервый лист", u""},
    {A::LastPage, u"П&оследний лист", u""},
    {A::NextPage, u"&Следующий лист", u""},
    {A::PreviousPage, u"&Предыдущий лист", u""},
    {A::PrintPage, u"Печатать &лист", u"Печать карты раскроя по заказу"},
    {A::SavePage, u"Сохранить лист...", u"Сохранить текущий лист раскроя в файле"},
    {A::SaveMap, u"Сохранить карту...", u"Сохранить все листы раскроя в папке"},

    {A::SawView, u"Режим распиловки", u"Листы раскроя у пилы: рез за резом, с упором и размерами", "Ctrl+R"},
};
// clang-format on

static_assert(std::size(kRows) == std::size_t(kActionCount), "one row for every command");

// action() and command() index by id. A row out of place would give an id another command's
// caption and target, so this loop runs at compile time and the static_assert stops the build.
constexpr bool rowsInOrder()
{
    for (std::size_t i = 0; i < std::size(kRows); ++i)
        if (kRows[i].id != ActionId(i))
            return false;
    return true;
}
static_assert(rowsInOrder(), "the rows follow the order of ActionId");

} // namespace

// A span over the static table, valid for the whole life of the program.
std::span<const ActionRow> ActionTable::rows()
{
    return kRows;
}

// A standsFor of Count means the row stands for nothing else. For example, SaveOrderDrop gives
// WrkSave and WrkSave gives itself. id must be a real command, since Count has no row.
ActionId ActionTable::command(ActionId id)
{
    const ActionRow &row = kRows[std::size_t(id)];
    return row.standsFor == ActionId::Count ? id : row.standsFor;
}

ActionTable::ActionTable(QWidget *owner) : QObject(owner)
{
    for (const ActionRow &row : kRows) {
        // Each action is parented to owner, so it lives as long as the owner widget.
        auto *action = new QAction(QString::fromUtf16(row.caption), owner);
        const QString hint = QString::fromUtf16(row.hint);
        action->setStatusTip(hint);
        // With an empty hint, the tooltip falls back to the caption without its mnemonic:
        // "&Импорт" gives "Импорт", while the status tip stays empty.
        action->setToolTip(hint.isEmpty() ? QString(action->text()).remove(QLatin1Char('&'))
                                          : hint);
        if (row.keys) {
            // PortableText reads "Ctrl+N" in its locale-independent form. WindowShortcut lets the
            // key work anywhere in the owner's active window.
            action->setShortcut(
                QKeySequence(QString::fromLatin1(row.keys), QKeySequence::PortableText));
            action->setShortcutContext(Qt::WindowShortcut);
        }
        // -1 means no icon, kPrinterIcon means the drawn picture, and any other non-negative value
        // is a standard pixmap of the owner's style.
        if (row.icon == kPrinterIcon)
            action->setIcon(printerIcon());
        else if (row.icon >= 0)
            action->setIcon(owner->style()->standardIcon(QStyle::StandardPixmap(row.icon)));
        // Indexed by row.id, which equals the row's position.
        m_actions[std::size_t(row.id)] = action;
    }
    // A drop-down entry runs its command and is enabled exactly when the command is.
    for (const ActionRow &row : kRows) {
        // A second pass is needed because an entry may come before its target in the table
        // (HelpButton before HelpContents, SavePageDrop before SavePage), so every action must
        // exist before any link is made.
        if (row.standsFor == ActionId::Count)
            continue;
        QAction *entry = action(row.id);
        QAction *target = action(row.standsFor);
        // Copies the current state first, because the connection only carries later changes. The
        // link runs one way: disabling the entry alone leaves the target as it is.
        entry->setEnabled(target->isEnabled());
        connect(target, &QAction::enabledChanged, entry, &QAction::setEnabled);
        // LabelsDropMenu still follows the enabled state of LabelsMenu.
        if (row.id != ActionId::LabelsDropMenu) // a submenu opens, it runs nothing
            connect(entry, &QAction::triggered, target, &QAction::trigger);
    }
}

// The list follows ActionId order and always holds kActionCount actions.
QList<QAction *> ActionTable::all() const
{
    return QList<QAction *>(m_actions.begin(), m_actions.end());
}

} // namespace vedolan
