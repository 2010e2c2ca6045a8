#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QToolButton;

namespace qx::ui {

// A bar above the window's controls for what a user should read and may not miss: the result of a run,
// errors that need no answer, and notes. Its text wraps, so it is never cut at any window width or scale,
// and the bar takes the height its text needs; the window grows where it must. A new message replaces the
// one shown. Open Folder shows for a message that names written files; the close button hides the bar.
class TMessageBar final : public QFrame {
    Q_OBJECT

public:
    enum class TKind { Result, Note, Warning, Error };

    explicit TMessageBar(QWidget* parent = nullptr);

    // Shows `text` in place of any message shown before; `offerFolder` shows Open Folder.
    void ShowMessage(TKind kind, const QString& text, bool offerFolder = false);
    // Hides the bar and forgets its message.
    void CloseMessage();

    QString Text() const;
    TKind Kind() const { return Kind_; }
    QLabel* Label() const { return Label_; }
    QToolButton* OpenFolderButton() const { return OpenFolder; }
    QToolButton* CloseButton() const { return Close; }

signals:
    void OpenFolderClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FitHeight();

    QLabel* Label_ = nullptr;
    QToolButton* OpenFolder = nullptr;
    QToolButton* Close = nullptr;
    TKind Kind_ = TKind::Note;
};

} // namespace qx::ui
