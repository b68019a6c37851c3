/*
 * Writes each message to standard error as one UTF-8 line; errors and warnings look alike.
 */
#include "config/MessagePresenter.h"

#include <cstdio>

namespace varnolt {

void StandardErrorPresenter::present(MessageKind, const QString& caption, const QString& text) {
    std::fprintf(stderr, "%s: %s\n", qUtf8Printable(caption), qUtf8Printable(text));
}

}  // namespace varnolt
