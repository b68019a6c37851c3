// The readers of a pack's three definition files on any bytes: each line is a record or an error
// naming its line, and an accepted record holds no control character and names its recording by
// one plain file name.
#include <QByteArray>

#include <cstdint>
#include <cstdlib>

#include "ContentDefinitions.h"
#include "PlainFileName.h"

namespace {

bool clean(const QString& text) {
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control) return false;
    return true;
}

template <typename TFile>
void checkErrors(const TFile& file) {
    if (file.lines.size() + file.errors.size() != file.recordLines) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const varnolt::ThemeItemsFile items = varnolt::parseThemeItems(bytes);
    checkErrors(items);
    for (const varnolt::ThemeItemLine& line : items.lines) {
        if (!varnolt::isPlainFileName(line.fileName)) std::abort();
        if (!clean(line.itemName) || !clean(line.definition) || !clean(line.themeName))
            std::abort();
    }
    checkErrors(varnolt::parseAssessments(bytes));
    checkErrors(varnolt::parseMinimalPairs(bytes));
    return 0;
}
