// MessageBoxPresenter: shows the program's errors and warnings as modal message boxes in the
// skin's fonts, with the skin's OK picture. Without a running QApplication it falls back to
// standard error, as the configuration's default does.
#pragma once

#include <QString>

#include "config/MessagePresenter.h"

namespace varnolt {

class Skin;

class MessageBoxPresenter : public MessagePresenter {
  public:
    // Without a skin the boxes use the standard font and buttons.
    explicit MessageBoxPresenter(const Skin* skin = nullptr) : m_skin(skin) {}
    void present(MessageKind kind, const QString& caption, const QString& text) override;

  private:
    const Skin* m_skin;
};

}  // namespace varnolt
