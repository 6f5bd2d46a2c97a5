#include "platform/grid/CellDelegate.h"

#include "platform/core/ExceptionGuard.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DataSetModel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QTextLayout>

#include <optional>

namespace platform::grid {

CellDelegate::CellDelegate(DBGrid *grid) : QStyledItemDelegate(grid), m_grid(grid)
{
    // The looks are asked for again after any change of the model: rows
    // scrolled, a record changed, a column's colours or fonts changed.
    QAbstractItemModel *model = grid->dataModel();
    const auto forget = [this] { m_looks.clear(); };
    connect(model, &QAbstractItemModel::dataChanged, this, forget);
    connect(model, &QAbstractItemModel::modelReset, this, forget);
    connect(model, &QAbstractItemModel::layoutChanged, this, forget);
    connect(model, &QAbstractItemModel::columnsInserted, this, forget);
    connect(model, &QAbstractItemModel::columnsRemoved, this, forget);
    connect(model, &QAbstractItemModel::columnsMoved, this, forget);
}

void CellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (m_ownDrawing && paintOwn(painter, option, index)) {
        ++m_counts.own;
    } else {
        ++m_counts.styled;
        QStyledItemDelegate::paint(painter, option, index);
    }
    paintLines(painter, option.rect);
}

void CellDelegate::paintLines(QPainter *painter, const QRect &r) const
{
    const bool colLines = m_grid->hasOption(dgColLines);
    const bool rowLines = m_grid->hasOption(dgRowLines);
    if (!colLines && !rowLines)
        return;
    // The lines take the last pixel column and row of the cell.
    painter->save();
    painter->setPen(m_grid->m_lineColor);
    if (colLines)
        painter->drawLine(r.topRight(), r.bottomRight());
    if (rowLines)
        painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->restore();
}

void CellDelegate::styleChanged()
{
    m_style = nullptr;
    m_looks.clear();
}

namespace {

// Whether a style sheet styles only other widgets than `grid`, each rule
// naming its widgets by their object names alone ("#name, #other { ... }"):
// such a sheet leaves the grid's items to the style beneath it.
bool stylesOnlyOthers(QString sheet, const QWidget *grid)
{
    static const QRegularExpression comments(QStringLiteral("/\\*.*?\\*/"),
                                             QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression name(QStringLiteral("^#[A-Za-z0-9_]+$"));
    sheet.remove(comments);
    qsizetype at = 0;
    while (true) {
        const qsizetype open = sheet.indexOf(u'{', at);
        if (open < 0)
            return sheet.mid(at).trimmed().isEmpty();
        const qsizetype close = sheet.indexOf(u'}', open);
        const qsizetype next = sheet.indexOf(u'{', open + 1);
        if (close < 0 || (next >= 0 && next < close))
            return false;
        for (const QString &selector : QStringView(sheet).mid(at, open - at).toString().split(u',')) {
            const QString trimmed = selector.trimmed();
            if (!name.match(trimmed).hasMatch() || trimmed.mid(1) == grid->objectName())
                return false;
        }
        at = close + 1;
    }
}

} // namespace

// The cells are drawn here only under the style whose item drawing is
// followed below: Fusion's, which is the common style's, with the selection
// covering the whole cell; either the application's style itself or the
// style sheets' style over it when no sheet reaches the grid.
bool CellDelegate::styleDrawnHere(const QStyle *style) const
{
    if (m_style == style)
        return m_styleFits;
    m_style = const_cast<QStyle *>(style);
    const QStyle *base = QApplication::style();
    m_styleFits = qstrcmp(base->metaObject()->className(), "QFusionStyle") == 0
        && base->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, nullptr, m_grid);
    if (m_styleFits && style != base) {
        m_styleFits = qstrcmp(style->metaObject()->className(), "QStyleSheetStyle") == 0;
        for (const QWidget *w = m_grid; w && m_styleFits; w = w->parentWidget())
            m_styleFits = stylesOnlyOthers(w->styleSheet(), m_grid);
    }
    m_textMargin = base->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_grid) + 1;
    return m_styleFits;
}

const CellDelegate::ColumnLook &CellDelegate::look(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int column = index.column();
    if (column >= m_looks.size())
        m_looks.resize(column + 1);
    ColumnLook &look = m_looks[column];
    if (look.known && look.baseFont.isCopyOf(option.font) && look.direction == option.direction)
        return look;
    // As QStyledItemDelegate::initStyleOption takes the roles.
    look = ColumnLook();
    look.known = true;
    look.baseFont = option.font;
    look.direction = option.direction;
    const QVariant check = index.data(Qt::CheckStateRole);
    const QVariant decoration = index.data(Qt::DecorationRole);
    look.plain = !(check.isValid() && !check.isNull()) && !(decoration.isValid() && !decoration.isNull());
    const QVariant font = index.data(Qt::FontRole);
    look.font = font.isValid() && !font.isNull() ? qvariant_cast<QFont>(font).resolve(option.font) : option.font;
    look.metrics = QFontMetrics(look.font);
    const QVariant alignment = index.data(Qt::TextAlignmentRole);
    look.alignment = alignment.isValid() && !alignment.isNull() ? Qt::Alignment(alignment.toInt())
                                                                 : option.displayAlignment;
    const QVariant foreground = index.data(Qt::ForegroundRole);
    look.hasForeground = foreground.canConvert<QBrush>();
    if (look.hasForeground)
        look.foreground = qvariant_cast<QBrush>(foreground).color();
    look.background = qvariant_cast<QBrush>(index.data(Qt::BackgroundRole));
    look.textOption.setWrapMode(QTextOption::ManualWrap);
    look.textOption.setTextDirection(option.direction);
    look.textOption.setAlignment(QStyle::visualAlignment(option.direction, look.alignment));
    return look;
}

namespace {

// Text the style lays out on one line as it stands: no line or paragraph
// breaks, no controls, no U+009C (which QFontMetrics::elidedText reads as a
// separator of alternatives).
bool oneLine(const QString &text)
{
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029)
            return false;
    }
    return true;
}

} // namespace

// QCommonStyle's CE_ItemViewItem for an item of text only, with Fusion's
// metrics: the background (PE_PanelItemViewItem), then the text laid out
// once, placed as viewItemDrawText places it, all clipped to the cell.
bool CellDelegate::paintOwn(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QWidget *widget = option.widget;
    if (!widget || !index.isValid())
        return false;
    const QStyle *style = widget->style();
    if (widget != m_grid || !styleDrawnHere(style))
        return false;
    // The focus frame, an open editor's frame, the cell under the mouse,
    // wrapped text and right to left views are left to the style.
    if (option.state & (QStyle::State_HasFocus | QStyle::State_Editing | QStyle::State_MouseOver))
        return false;
    if (option.features & (QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasCheckIndicator
                           | QStyleOptionViewItem::HasDecoration))
        return false;
    if (option.direction != Qt::LeftToRight || !option.showDecorationSelected)
        return false;
    const ColumnLook &look = this->look(option, index);
    if (!look.plain)
        return false;
    const QVariant display = index.data(Qt::DisplayRole);
    if (display.userType() != QMetaType::QString)
        return false;
    const QString text = display.toString();
    if (!oneLine(text))
        return false;
    const QRect textRect = option.rect.adjusted(m_textMargin, 0, -m_textMargin, 0);
    if (textRect.width() <= 0)
        return false;

    // Laid out as the style lays it out: one line as wide as the text rect,
    // placed up and down by the layout's whole-pixel height.
    std::optional<QTextLayout> layout;
    QPointF position;
    const auto layOut = [&](const QString &line) {
        layout.emplace(line, look.font);
        layout->setTextOption(look.textOption);
        layout->beginLayout();
        QTextLine first = layout->createLine();
        first.setLineWidth(textRect.width());
        first.setPosition(QPointF(0, 0));
        const bool more = layout->createLine().isValid();
        layout->endLayout();
        return more ? -1.0 : first.naturalTextWidth();
    };
    if (!text.isEmpty()) {
        const qreal width = layOut(text);
        if (width < 0)
            return false;
        const QRect layoutRect = QStyle::alignedRect(Qt::LeftToRight, look.alignment,
                                                     layout->boundingRect().size().toSize(), textRect);
        position = QPointF(textRect.x(), layoutRect.top());
        // One line's elision by the font's metrics is the style's.
        if (width > textRect.width() && option.textElideMode != Qt::ElideNone) {
            const QString elided = look.metrics.elidedText(text, option.textElideMode, textRect.width());
            if (elided != text && layOut(elided) < 0)
                return false;
        }
    }

    const bool enabled = option.state & QStyle::State_Enabled;
    const bool active = option.state & QStyle::State_Active;
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->setClipRect(option.rect, Qt::IntersectClip);

    QPalette::ColorGroup panelGroup = widget->isEnabled() ? QPalette::Normal : QPalette::Disabled;
    if (panelGroup == QPalette::Normal && !active)
        panelGroup = QPalette::Inactive;
    if (selected) {
        painter->fillRect(option.rect, option.palette.brush(panelGroup, QPalette::Highlight));
    } else if (look.background.style() != Qt::NoBrush) {
        const QPointF origin = painter->brushOrigin();
        painter->setBrushOrigin(option.rect.topLeft());
        painter->fillRect(option.rect, look.background);
        painter->setBrushOrigin(origin);
    }

    if (!text.isEmpty()) {
        QPalette::ColorGroup group = enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !active)
            group = QPalette::Inactive;
        if (selected)
            painter->setPen(option.palette.color(group, QPalette::HighlightedText));
        else
            painter->setPen(look.hasForeground ? look.foreground : option.palette.color(group, QPalette::Text));
        layout->draw(painter, position);
    }
    painter->restore();
    return true;
}

QWidget *CellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    auto *editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setFont(index.data(Qt::FontRole).value<QFont>());
    editor->setAlignment(Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()));
    QPalette p = editor->palette();
    p.setBrush(QPalette::Base, index.data(Qt::BackgroundRole).value<QBrush>());
    p.setBrush(QPalette::Text, index.data(Qt::ForegroundRole).value<QBrush>());
    editor->setPalette(p);
    // No more characters than the field holds.
    const int width = m_grid->fieldWidth(index.column());
    if (width > 0)
        editor->setMaxLength(width);
    connect(editor, &QLineEdit::textEdited, m_grid, &DBGrid::cellTextEdited);
    return editor;
}

void CellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    // What the user typed is never overwritten by a repaint of the record.
    if (!line || line->isModified())
        return;
    line->setText(index.data(Qt::EditRole).toString());
}

void CellDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line || !line->isModified())
        return;
    guarded([&] { model->setData(index, line->text(), Qt::EditRole); });
    line->setModified(false);
}

bool CellDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *line = qobject_cast<QLineEdit *>(object);
    if (line && event->type() == QEvent::KeyPress && m_grid->editorKeyPress(line, static_cast<QKeyEvent *>(event)))
        return true;
    // Losing the focus takes the typed text into the record (setModelData)
    // and closes the editor, as the base class does.
    return QStyledItemDelegate::eventFilter(object, event);
}

} // namespace platform::grid
