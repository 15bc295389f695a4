// The text store and its undo history: the input's bytes choose a starting
// text and then edits, undos, redos and clean marks, one after another; after
// each, everything the store and the history say must match the plain model,
// and at the end undo and redo must go through the whole history and back.
#include "text_history_model.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Numbers read off the input: one byte for a choice among up to 256, two
// for more. Once the input is used up, every choice is 0.
class Choices
{
public:
    Choices(const uint8_t *data, size_t size)
        : data_(data)
        , size_(size)
    {
    }

    bool used_up() const { return size_ == 0; }

    qsizetype operator()(qsizetype bound)
    {
        uint32_t value = 0;
        for (qsizetype reach = 1; reach < bound && size_ > 0; reach <<= 8) {
            value = value << 8 | *data_++;
            --size_;
        }
        return bound > 1 ? qsizetype(value % uint32_t(bound)) : 0;
    }

private:
    const uint8_t *data_;
    size_t size_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Choices pick(data, size);
    pagewright::testing::HistoryModel model;
    model.start(model.random_text(pick, pick(64)));
    QString mismatch = model.check();
    for (int i = 0; mismatch.isEmpty() && !pick.used_up(); ++i) {
        mismatch = model.act(pick);
        if (mismatch.isEmpty())
            mismatch = model.check();
        if (!mismatch.isEmpty())
            mismatch = QStringLiteral("action %1 (%2): %3").arg(i).arg(model.action, mismatch);
    }
    if (mismatch.isEmpty())
        mismatch = model.round_trip();
    if (!mismatch.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(mismatch));
        std::abort();
    }
    return 0;
}
