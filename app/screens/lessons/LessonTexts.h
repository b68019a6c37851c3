// Small helpers the lesson and game screens share: a UI text with its English default, the
// accent whose lessons are shown, and a step caption.
#pragma once

#include <QLabel>
#include <QString>

#include "screens/feedback/PracticeServices.h"

namespace varnolt {

class LanguageTexts;

QString lessonText(const LanguageTexts& texts, const char* key, const char* defaultText);

// The accent of the lessons: the US accent in the edition made for learners in India (its
// content is the US accent's), otherwise the learner's.
int lessonAccent(const PracticeServices& services);

// A bold step caption ("Step 1: ...").
QLabel* stepLabel(const QFont& standard, QWidget* parent, const QString& name, const QString& text);

}  // namespace varnolt
