/*
 * Shows query results in a QTableView over a flat record model. Rows arrive as one string with '|'
 * between rows and '~' between fields. Columns come from a ';'-separated spec where an "[IMAGE]"
 * or "[CLR_PROGRESS]" prefix makes a picture or score-bar column. TLvwModel holds the records,
 * column kinds, captions and small pictures and answers the view's roles for each column kind; a
 * custom delegate paints progress cells from the Qt::UserRole score. TfmeVlvw parses input into
 * the model, sizes columns on each resize, keeps a "prefix (n Items)" caption in step with the
 * record count, and reports selection and activation by record key. A quiet flag suppresses
 * OnSelect while code changes the selection.
 */
#include "screens/components/CVirtualListViewFrame.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "data/DatabaseOperations.h"
#include "screens/components/ScoreImages.h"
#include "screens/components/SkinPictures.h"
#include "shell/DUtilitiesDatamodule.h"

namespace {

// The fixed width of every progress column.
constexpr int kProgressWidth = 125;
// The picture-column width used until small pictures are set.
constexpr int kDefaultPictureWidth = 24;

// Progress columns: the score's PB_COLOUR picture across the cell, kept in proportion.
class TProgressDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // initStyleOption fills the copy from the index. Clearing its text lets the style paint
        // the cell background and selection without any text.
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        plain.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : nullptr;
        // Without a widget there is no style, and the background is not drawn.
        if (style) style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);
        const QVariant value = index.data(Qt::UserRole);
        // An invalid UserRole means the value was not an integer, and the cell keeps only its
        // background.
        if (!value.isValid()) return;
        const QString file = SkinPictureFile(ScoreImageKey(value.toInt()));
        const QSize natural = PictureSize(file);
        if (natural.isEmpty()) return;
        // Leaves 3 pixels on the left and right and 2 on the top and bottom.
        const QRect room = option.rect.adjusted(3, 2, -3, -2);
        // Example: a 100x20 picture in a 125x28 cell gets a 119x24 room and scales to 119x23, the
        // largest size that keeps its proportions.
        const QSize target = natural.scaled(room.size(), Qt::KeepAspectRatio);
        const qreal dpr = widget ? widget->devicePixelRatioF() : 1.0;
        // Loading at the widget's device pixel ratio keeps the bar sharp on high-DPI screens.
        const QPixmap pixmap = LoadPicture(file, dpr, target);
        // The picture is drawn left-aligned and vertically centred in the room.
        painter->drawPixmap(room.left(), room.top() + (room.height() - target.height()) / 2,
                            pixmap);
    }
};

}  // namespace

// ---- TLvwModel --------------------------------------------------------------------------------

TLvwModel::TLvwModel(QObject* parent) : QAbstractTableModel(parent) {}

int TLvwModel::rowCount(const QModelIndex& parent) const {
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : int(Records.size());
}

int TLvwModel::columnCount(const QModelIndex& parent) const {
    // The column count comes from the column spec, not from the records. Records with fewer values
    // show blank cells in the extra columns.
    return parent.isValid() ? 0 : int(Kinds.size());
}

QVariant TLvwModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Records.size()) return {};
    const TLvwRecord& record = Records[index.row()];
    if (role == Qt::ToolTipRole) {
        // Every column of a record gives the same tooltip, built from its key. Tooltips need
        // ShowTips and a lookup, and an empty definition gives no tooltip.
        if (!ShowTips || !Definition) return {};
        const QString definition = Definition(record.Key);
        return definition.isEmpty() ? QVariant() : QVariant(definition);
    }
    // Rows without values are drawn empty.
    if (record.Values.isEmpty() || index.column() >= record.Values.size()) return {};
    const QString& value = record.Values[index.column()];
    const TLvwColumnKind kind = Kinds.value(index.column(), TLvwColumnKind::Text);
    switch (kind) {
        case TLvwColumnKind::Text:
            if (role == Qt::DisplayRole) return value;
            break;
        case TLvwColumnKind::Picture:
            if (role == Qt::DecorationRole) {
                bool ok = false;
                const int picture = value.toInt(&ok);
                // The value is an index into SmallPictures. A non-number or an out-of-range index
                // shows no icon.
                if (ok && picture >= 0 && picture < SmallPictures.size())
                    return SmallPictures[picture];
            }
            if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
            break;
        case TLvwColumnKind::Progress:
            if (role == Qt::UserRole) {
                bool ok = false;
                const int score = value.toInt(&ok);
                // A non-integer gives no UserRole value, so the delegate draws no bar.
                if (ok) return score;
            }
            // Here toInt has no check, so a non-number becomes 0 and gets the hint for 0.
            if (role == Qt::AccessibleTextRole) return ScoreImageHint(value.toInt());
            break;
    }
    return {};
}

QVariant TLvwModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Captions.value returns an empty string for a section out of range.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return Captions.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TLvwModel::flags(const QModelIndex& index) const {
    // Cells can be enabled and selected but never edited.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// An empty reset makes views re-read everything after the model's fields were changed directly.
void TLvwModel::Reset() {
    beginResetModel();
    endResetModel();
}

void TLvwModel::RowChanged(int row) {
    // Without columns, index(row, -1) would be invalid, so no signal is sent.
    if (row < 0 || row >= Records.size() || Kinds.isEmpty()) return;
    emit dataChanged(index(row, 0), index(row, int(Kinds.size()) - 1));
}

// ---- TfmeVlvw ---------------------------------------------------------------------------------

TfmeVlvw::TfmeVlvw(QWidget* parent) : QFrame(parent) {
    pnlAll = new QFrame(this);
    pnlAll->setObjectName(QStringLiteral("pnlAll"));
    // The skin's border width becomes pnlAll's layout margins below, so this colour shows as a
    // frame around the table.
    PaintBackground(pnlAll, SkinColour(TSkinColour::Border));
    pnlMiddle = new QFrame(pnlAll);
    pnlMiddle->setObjectName(QStringLiteral("pnlMiddle"));
    lblCaption = new QLabel(pnlMiddle);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->hide();

    model = new TLvwModel(this);
    // The default lookup asks dtmOperations. SetDefinitionLookup replaces it.
    model->Definition = [](int key) {
        return dtmOperations ? dtmOperations->GetItemDefinition(key) : QString();
    };
    lvw = new QTableView(pnlMiddle);
    lvw->setObjectName(QStringLiteral("lvw"));
    lvw->setModel(model);
    // Progress columns get their own delegate in SetColumns; all other columns use this plain one.
    lvw->setItemDelegate(new QStyledItemDelegate(lvw));
    lvw->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvw->setSelectionMode(QAbstractItemView::SingleSelection);
    lvw->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvw->setShowGrid(true);
    lvw->setWordWrap(false);
    lvw->setMouseTracking(true);
    lvw->viewport()->setCursor(Qt::PointingHandCursor);
    lvw->verticalHeader()->hide();
    // Row height is fixed and is set in SetFont.
    lvw->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lvw->horizontalHeader()->setSectionsClickable(false);
    lvw->horizontalHeader()->setHighlightSections(false);
    lvw->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lvw->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lvw->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Keep the selected row marked while another control has the keyboard.
    QPalette palette = lvw->palette();
    palette.setColor(QPalette::Base, SkinColour(TSkinColour::Control));
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    lvw->setPalette(palette);
    // Must run after lvw exists, because SetFont changes the view's font, row height and palette.
    if (dtmUtilities) SetFont(dtmUtilities->ItemFont.ToFont(), dtmUtilities->ItemFont.ToColor());

    auto* middle = new QVBoxLayout(pnlMiddle);
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(2);
    middle->addWidget(lblCaption);
    middle->addWidget(lvw, 1);

    // A negative skin width is clamped to 0, and without dtmUtilities there is no border.
    const int border =
        dtmUtilities
            ? std::max(0, dtmUtilities->SkinInteger(QStringLiteral("LIST_BORDER_WIDTH"), 0))
            : 0;
    auto* all = new QVBoxLayout(pnlAll);
    all->setContentsMargins(border, border, border, border);
    all->addWidget(pnlMiddle);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(pnlAll);

    // setModel creates the selection model, so this connection must come after it. A later
    // setModel would install a new selection model without this connection.
    connect(lvw->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { fireSelect(); });
    // Activation passes the record key, which is -1 for an invalid row.
    connect(lvw, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        if (OnActivate) OnActivate(KeyOfRow(index.row()));
    });
    // The caption text is kept up to date even while the label is hidden.
    refreshCaption();
}

void TfmeVlvw::fireSelect() {
    // No OnSelect fires while quiet is set, or when the selection becomes empty.
    if (quiet || !OnSelect) return;
    const int row = SelectedRow();
    if (row >= 0) OnSelect(KeyOfRow(row));
}

// This also clears the records, so rows must be loaded after the columns are set.
void TfmeVlvw::SetColumns(const QString& columns, bool stretch) {
    columnSpec = columns;
    stretchLast = stretch;
    model->beginResetModel();
    model->Records.clear();
    model->Kinds.clear();
    model->Captions.clear();
    // An empty spec still gives one Text column with an empty caption, because splitting an empty
    // string yields one empty part.
    const QStringList parts = columns.split(';');
    for (const QString& part : parts) {
        // Example: "[IMAGE];Word;[CLR_PROGRESS]Score" gives a Picture column with an empty
        // caption, a Text column "Word" and a Progress column "Score". The mid() offsets are the
        // lengths of the prefixes, 7 and 14.
        if (part.startsWith(QLatin1String("[IMAGE]"))) {
            model->Kinds << TLvwColumnKind::Picture;
            model->Captions << part.mid(7);
        } else if (part.startsWith(QLatin1String("[CLR_PROGRESS]"))) {
            model->Kinds << TLvwColumnKind::Progress;
            model->Captions << part.mid(14);
        } else {
            model->Kinds << TLvwColumnKind::Text;
            model->Captions << part;
        }
    }
    model->endResetModel();
    // Passing nullptr returns a column to the view's default delegate, so only progress columns
    // keep TProgressDelegate.
    for (int c = 0; c < model->Kinds.size(); ++c)
        lvw->setItemDelegateForColumn(
            c, model->Kinds[c] == TLvwColumnKind::Progress ? new TProgressDelegate(lvw) : nullptr);
    applyColumnWidths();
    refreshCaption();
}

void TfmeVlvw::applyColumnWidths() {
    const int count = int(model->Kinds.size());
    if (count == 0) return;
    // The picture column is the first small picture's logical width plus 4, or 24 + 4 = 28 before
    // any pictures are set.
    const int pictureWidth =
        (model->SmallPictures.isEmpty()
             ? kDefaultPictureWidth
             : int(model->SmallPictures.first().deviceIndependentSize().width())) +
        4;
    // The 25-pixel allowance is split over all columns, including picture and progress ones.
    // Example: a width of 425 with 3 columns gives (425 - 25) / 3 = 133 each, and never less than
    // 20.
    const int textWidth = std::max(20, (lvw->width() - 25) / count);
    int others = 0;
    for (int c = 0; c < count; ++c) {
        int w = textWidth;
        if (model->Kinds[c] == TLvwColumnKind::Picture) w = pictureWidth;
        if (model->Kinds[c] == TLvwColumnKind::Progress) w = kProgressWidth;
        lvw->setColumnWidth(c, w);
        // others sums every column but the last, plus one pixel each for the grid line.
        if (c < count - 1) others += w + (lvw->showGrid() ? 1 : 0);
    }
    // The last column grows to fill what is left after the scroll bar and never shrinks below its
    // computed width. Example: viewport 400, others 29 + 134 = 163, scroll bar 16 gives 221, which
    // is more than 125, so the column becomes 221.
    if (stretchLast) {
        const int thumb = lvw->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, lvw);
        const int last = lvw->viewport()->width() - others - thumb;
        if (last > lvw->columnWidth(count - 1)) lvw->setColumnWidth(count - 1, last);
    }
}

void TfmeVlvw::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // Text widths depend on the view's width, so they are recomputed on every resize.
    applyColumnWidths();
}

void TfmeVlvw::LoadRows(const QString& resultText, bool firstIsKey, bool showTips,
                        bool clearFirst) {
    model->beginResetModel();
    // With clearFirst false, rows are appended to the existing records.
    if (clearFirst) model->Records.clear();
    // ShowTips applies to all records, including earlier ones.
    model->ShowTips = showTips;
    const QStringList rows = resultText.split('|');
    for (const QString& row : rows) {
        // Empty segments, such as after a trailing '|', are skipped.
        if (row.isEmpty()) continue;
        TLvwRecord record;
        QStringList fields = row.split('~');
        if (firstIsKey) {
            bool ok = false;
            // The row is non-empty, so there is at least one field to take. Example: "7~cat~80"
            // gives key 7 and values ["cat", "80"]. A non-numeric first field gives key -1.
            const int key = fields.takeFirst().toInt(&ok);
            record.Key = ok ? key : -1;
        }
        record.Values = fields;
        model->Records.append(record);
    }
    model->endResetModel();
    refreshCaption();
}

void TfmeVlvw::Clear() {
    model->beginResetModel();
    model->Records.clear();
    model->endResetModel();
    refreshCaption();
}

void TfmeVlvw::SetCaption(const QString& prefix) {
    captionPrefix = prefix;
    refreshCaption();
}

QString TfmeVlvw::CaptionText() const {
    return lblCaption->text();
}

void TfmeVlvw::refreshCaption() {
    const int count = int(model->Records.size());
    // Example: prefix "Words" with 1 record gives "Words (1 Item)", and with 3 records gives
    // "Words (3 Items)". 0 records gives "(0 Items)".
    lblCaption->setText(count == 1 ? captionPrefix + QStringLiteral(" (1 Item)")
                                   : captionPrefix + QStringLiteral(" (%1 Items)").arg(count));
}

std::optional<int> TfmeVlvw::SelectByKey(int key, bool select) {
    // Key -1 marks rows whose key did not parse, so it is never searched for. With select false
    // the call only finds the first matching row and returns its index.
    if (key == -1) return std::nullopt;
    for (int row = 0; row < model->Records.size(); ++row) {
        if (model->Records[row].Key != key) continue;
        if (select) {
            // quiet keeps setCurrentIndex and selectRow from firing OnSelect through
            // selectionChanged.
            quiet = true;
            const QModelIndex index = model->index(row, 0);
            lvw->scrollTo(index);
            lvw->setCurrentIndex(index);
            lvw->selectRow(row);
            lvw->viewport()->update();
            quiet = false;
        }
        return row;
    }
    return std::nullopt;
}

int TfmeVlvw::KeyOfRow(int row) const {
    // Returns -1 for a row outside the records.
    if (row < 0 || row >= model->Records.size()) return -1;
    return model->Records[row].Key;
}

int TfmeVlvw::SelectedCount() const {
    return int(lvw->selectionModel()->selectedRows().size());
}

int TfmeVlvw::SelectedRow() const {
    const QModelIndexList rows = lvw->selectionModel()->selectedRows();
    // Single selection means there is at most one selected row.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TfmeVlvw::SelectNext() {
    const int row = SelectedRow();
    quiet = true;
    // Past the last row or with nothing selected, the selection is cleared rather than wrapped,
    // and quiet stops OnSelect from firing either way.
    if (row < 0 || row + 1 >= model->Records.size()) {
        lvw->clearSelection();
        lvw->setCurrentIndex(QModelIndex());
    } else {
        const QModelIndex index = model->index(row + 1, 0);
        lvw->setCurrentIndex(index);
        lvw->selectRow(row + 1);
        lvw->scrollTo(index);
    }
    quiet = false;
}

void TfmeVlvw::SetSelectedValue(int index, const QString& text) {
    const int row = SelectedRow();
    if (row < 0 || index < 0) return;
    QStringList& values = model->Records[row].Values;
    while (values.size() <= index) values.append(QString());
    values[index] = text;
    // Tells the view to repaint every column of that row.
    model->RowChanged(row);
}

void TfmeVlvw::SetEnabled(bool on) {
    lvw->setEnabled(on);
}

void TfmeVlvw::SetFont(const QFont& font, const QColor& colour) {
    lvw->setFont(font);
    // Row height is the font height plus 8, and at least 28. Example: a font 15 pixels high gives
    // 23, which is raised to 28.
    lvw->verticalHeader()->setDefaultSectionSize(std::max(QFontMetrics(font).height() + 8, 28));
    // An invalid colour keeps the current text colour.
    if (colour.isValid()) {
        QPalette palette = lvw->palette();
        palette.setColor(QPalette::Text, colour);
        lvw->setPalette(palette);
    }
}

void TfmeVlvw::SetSmallPictures(const QList<QPixmap>& pictures) {
    model->SmallPictures = pictures;
    // The icon size follows the first picture's logical size. Column widths are recomputed because
    // the picture column's width depends on it.
    if (!pictures.isEmpty()) lvw->setIconSize(pictures.first().deviceIndependentSize().toSize());
    applyColumnWidths();
    lvw->viewport()->update();
}

void TfmeVlvw::SetDefinitionLookup(std::function<QString(int key)> lookup) {
    // ShowTips still decides whether tooltips appear.
    model->Definition = std::move(lookup);
}
