/*
 * Small helpers for the lesson screens: a UI text looked up by key with an English fallback, the
 * accent whose lessons are listed, and a larger bold caption for numbered steps.
 */
#include "screens/lessons/LessonTexts.h"

#include "config/AppConfig.h"
#include "config/LanguageTexts.h"
#include "config/Session.h"
#include "data/ContentRepository.h"

namespace varnolt {

QString lessonText(const LanguageTexts& texts, const char* key, const char* defaultText) {
    // The key and the default are C strings: the key is read as Latin-1 and the default as UTF-8,
    // so a default may hold non-ASCII text.
    return texts.text(QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

int lessonAccent(const PracticeServices& services) {
    // In the India edition the learner's own accent is ignored. The session's US accent id is used
    // when it is set (>= 0); otherwise the accent is looked up by the name "US".
    if (services.config.edition != Edition::PellucanIndia) return services.session.currentAccentId;
    if (services.session.usAccentId >= 0) return services.session.usAccentId;
    return services.content.findAccentId(QStringLiteral("US"));
}

QLabel* stepLabel(const QFont& standard, QWidget* parent, const QString& name,
                  const QString& text) {
    QLabel* label = makeLabel(standard, parent, name, text);
    QFont font = label->font();
    font.setPointSize(12);
    font.setBold(true);
    label->setFont(font);
    return label;
}

}  // namespace varnolt
