#pragma once

namespace ui {

// One owner's share of the application's busy pointer (Qt's override cursor, which is a
// stack). Setting it twice pushes once, releasing it pops only what this owner pushed, and
// the destructor releases it: an owner never leaves the pointer busy, nor takes away
// another owner's busy pointer. GUI thread only.
class BusyPointer {
public:
    BusyPointer() = default;
    ~BusyPointer() { release(); }
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;

    void set();
    void release();
    bool isSet() const { return m_set; }

private:
    bool m_set = false;
};

} // namespace ui
