#pragma once

#include <QObject>

namespace qx::ui {

// Drops mouse, keyboard, wheel, touch and drag input to every widget while it exists.
class TUserInputBlocker final : public QObject {
public:
    TUserInputBlocker();
    ~TUserInputBlocker() override;
    TUserInputBlocker(const TUserInputBlocker&) = delete;
    TUserInputBlocker& operator=(const TUserInputBlocker&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The busy cursor over the whole application while it exists.
class TBusyCursor final {
public:
    TBusyCursor();
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

} // namespace qx::ui
