/*
 * Moves marks between two stacks, so redo brings back the latest undone mark first.
 */
#include "pins/MarkHistory.h"

bool MarkHistory::add(Marks::Mark mark) {
    if (!Marks::isComplete(mark))
        return false;
    m_marks.push_back(std::move(mark));
    // Redo after a new mark would append old marks on top of it.
    m_undone.clear();
    return true;
}

bool MarkHistory::undo() {
    if (m_marks.empty())
        return false;
    m_undone.push_back(std::move(m_marks.back()));
    m_marks.pop_back();
    return true;
}

bool MarkHistory::redo() {
    if (m_undone.empty())
        return false;
    m_marks.push_back(std::move(m_undone.back()));
    m_undone.pop_back();
    return true;
}
