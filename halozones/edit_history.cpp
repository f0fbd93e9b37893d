/*
 * Keeps each change as a whole before/after zone set in steps_, with done_ marking where done
 * steps end. Record cuts off the undone tail and appends. Undo and Redo move done_ by one and
 * return a stored set. The name getters read the step on either side of done_.
 */
#include "halozones/edit_history.h"

#include <utility>

namespace halozones {

void EditHistory::Record(const ZoneSet& before, const ZoneSet& after, std::string name) {
    if (before == after) {
        return;
    }
    // Cuts off the undone steps so a new change can't be redone past.
    steps_.resize(done_);
    if (steps_.size() >= kLimit) {
        steps_.erase(steps_.begin());
    }
    steps_.push_back(Step{before, after, std::move(name)});
    done_ = steps_.size();
}

ZoneSet EditHistory::Undo(const ZoneSet& current) {
    if (!CanUndo()) {
        return current;
    }
    --done_;
    return steps_[done_].before;
}

ZoneSet EditHistory::Redo(const ZoneSet& current) {
    if (!CanRedo()) {
        return current;
    }
    ++done_;
    return steps_[done_ - 1].after;
}

std::string EditHistory::UndoName() const {
    return CanUndo() ? steps_[done_ - 1].name : std::string();
}

std::string EditHistory::RedoName() const {
    return CanRedo() ? steps_[done_].name : std::string();
}

void EditHistory::Clear() {
    steps_.clear();
    done_ = 0;
}

}  // namespace halozones
