// A message presenter for tests: each message goes to the test's callback instead of a box.
#pragma once

#include <functional>
#include <utility>

#include "config/MessagePresenter.h"

namespace varnolt {

class RecordingPresenter : public MessagePresenter {
  public:
    using Callback = std::function<void(MessageKind, const QString& caption, const QString& text)>;
    explicit RecordingPresenter(Callback callback) : m_callback(std::move(callback)) {}
    void present(MessageKind kind, const QString& caption, const QString& text) override {
        m_callback(kind, caption, text);
    }

  private:
    Callback m_callback;
};

}  // namespace varnolt
