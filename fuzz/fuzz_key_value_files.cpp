// The configuration, skin and language readers on any bytes, both encodings.
#include <cstdint>

#include "config/KeyValueFile.h"
#include "config/Utf16KeyValueFile.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    varnolt::fuzz::InputFile file(data, size);
    // When the memory file cannot be made there is no path to read, so the input is skipped
    // instead of being treated as a fault.
    if (!file.ok()) return 0;
    const QString path = QString::fromStdString(file.path());
    varnolt::KeyValueFile eight;
    if (eight.load(path, QStringLiteral("/opt/varnolt/")) ==
        varnolt::KeyValueFile::LoadResult::Loaded) {
        QString value;
        // These lookups and the block walk run only on a file that loaded. Their results are
        // thrown away, so only a crash or a sanitizer report counts here.
        eight.findValue(QStringLiteral("LOCAL_DATABASE"), &value);
        eight.readInteger(QStringLiteral("FONT_SIZE"), 10);
        for (const auto& block : eight.blocks()) (void)block.lines.size();
    }
    // The same bytes also go through the UTF-16 reader, so every input is tried in both encodings.
    varnolt::Utf16KeyValueFile sixteen;
    if (sixteen.load(path)) sixteen.text(QStringLiteral("TITLE"), QString());
    return 0;
}
