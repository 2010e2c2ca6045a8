#include "MessageBar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace qx::ui {

namespace {

// Light tints that keep the window's text colour readable: green for a result, blue for a note, amber
// for a warning, red for an error.
QColor Tint(TMessageBar::TKind kind)
{
    switch (kind) {
    case TMessageBar::TKind::Result: return {0xdd, 0xf2, 0xdd};
    case TMessageBar::TKind::Note: return {0xdd, 0xe8, 0xf6};
    case TMessageBar::TKind::Warning: return {0xfb, 0xed, 0xcc};
    case TMessageBar::TKind::Error: return {0xf8, 0xdc, 0xdc};
    }
    return {};
}

// The bar as assistive technology sees it: a notification (a plain frame would be read as a window).
class TMessageBarAccessible final : public QAccessibleWidget {
public:
    explicit TMessageBarAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Notification) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description)
            return static_cast<const TMessageBar*>(widget())->Text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* MessageBarAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(TMessageBar::staticMetaObject.className()) && object && object->isWidgetType())
        return new TMessageBarAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

TMessageBar::TMessageBar(QWidget* parent) : QFrame(parent)
{
    static const bool accessibleAsNotification = [] {
        QAccessible::installFactory(MessageBarAccessible);
        return true;
    }();
    Q_UNUSED(accessibleAsNotification);
    setObjectName(QStringLiteral("MessageBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setAccessibleName(tr("Message"));
    Label_ = new QLabel(this);
    Label_->setObjectName(QStringLiteral("MessageText"));
    Label_->setWordWrap(true);
    Label_->setTextFormat(Qt::PlainText); // paths and font names are shown as they are
    Label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    OpenFolder = new QToolButton(this);
    OpenFolder->setObjectName(QStringLiteral("OpenFolderButt"));
    OpenFolder->setText(tr("&Open Folder"));
    OpenFolder->setToolButtonStyle(Qt::ToolButtonTextOnly);
    OpenFolder->setFocusPolicy(Qt::StrongFocus);
    Close = new QToolButton(this);
    Close->setObjectName(QStringLiteral("CloseMessageButt"));
    Close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    Close->setAutoRaise(true);
    Close->setFocusPolicy(Qt::StrongFocus);
    Close->setToolTip(tr("Close the message"));
    Close->setAccessibleName(tr("Close the message"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 3, 3);
    layout->addWidget(Label_, 1);
    layout->addWidget(OpenFolder, 0, Qt::AlignTop);
    layout->addWidget(Close, 0, Qt::AlignTop);
    CloseMessage();
    connect(OpenFolder, &QToolButton::clicked, this, &TMessageBar::OpenFolderClicked);
    connect(Close, &QToolButton::clicked, this, &TMessageBar::CloseMessage);
}

void TMessageBar::ShowMessage(TKind kind, const QString& text, bool offerFolder)
{
    Kind_ = kind;
    QPalette p = palette();
    p.setColor(QPalette::Window, Tint(kind));
    setPalette(p);
    Label_->setText(text);
    OpenFolder->setVisible(offerFolder);
    // The buttons take part in the Tab chain only while they show.
    OpenFolder->setFocusPolicy(offerFolder ? Qt::StrongFocus : Qt::NoFocus);
    Close->setFocusPolicy(Qt::StrongFocus);
    show();
    FitHeight();
    // Read out as an alert, where a screen reader listens.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void TMessageBar::CloseMessage()
{
    Label_->clear();
    OpenFolder->setFocusPolicy(Qt::NoFocus);
    Close->setFocusPolicy(Qt::NoFocus);
    hide();
}

QString TMessageBar::Text() const { return isHidden() ? QString() : Label_->text(); }

void TMessageBar::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    FitHeight();
}

// The bar's minimum height is what its text needs at the bar's width, so the layout above never cuts it.
void TMessageBar::FitHeight()
{
    const QMargins m = layout()->contentsMargins();
    int buttons = Close->sizeHint().width() + layout()->spacing();
    if (!OpenFolder->isHidden())
        buttons += OpenFolder->sizeHint().width() + layout()->spacing();
    const int labelWidth = std::max(1, width() - m.left() - m.right() - 2 * frameWidth() - buttons);
    const int textHeight = Label_->heightForWidth(labelWidth);
    const int needed = std::max({textHeight, Close->sizeHint().height(), OpenFolder->sizeHint().height()}) + m.top() +
                       m.bottom() + 2 * frameWidth();
    if (minimumHeight() != needed)
        setMinimumHeight(needed);
}

} // namespace qx::ui
