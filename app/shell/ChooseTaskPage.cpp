/*
 * Builds the profile task chooser as a column of radio buttons in one exclusive button group,
 * whose button ids 0, 1 and 2 are the task numbers that choice() returns.
 */
#include "shell/ChooseTaskPage.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace varnolt {

ChooseTaskPage::ChooseTaskPage(const WidgetStyle& style, bool offerDelete, QWidget* parent)
    : QFrame(parent), m_style(style) {
    setObjectName(QStringLiteral("fmeUserMaintenanceSelector"));
    rgrpTask = new QButtonGroup(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 24, 24, 24);
    layout->setSpacing(14);
    const QList<QPair<QString, QString>> tasks = {
        {QStringLiteral("UM_CREATE"), QStringLiteral("Create a new profile")},
        {QStringLiteral("UM_EDIT"), QStringLiteral("Change an existing profile")},
        {QStringLiteral("UM_DELETE"), QStringLiteral("Delete a profile")}};
    for (int i = 0; i < tasks.size(); ++i) {
        // Delete is the last entry, so leaving it out ends the loop; without offerDelete only ids
        // 0 and 1 exist.
        if (i == 2 && !offerDelete) break;
        auto* radio = new QRadioButton(m_style.text(tasks[i].first, tasks[i].second), this);
        radio->setObjectName(QStringLiteral("rbTask%1").arg(i));
        radio->setFont(m_style.itemFont());
        rgrpTask->addButton(radio, i);
        layout->addWidget(radio);
    }
    layout->addStretch(1);
    // Create starts checked, so a choice is always made.
    setChoice(0);
}

int ChooseTaskPage::choice() const {
    // checkedId is -1 when no button is checked; qMax turns that into 0, create.
    return qMax(0, rgrpTask->checkedId());
}

void ChooseTaskPage::setChoice(int choice) {
    // An id with no button, such as 2 when deleting is not offered, leaves the checked button as
    // it was.
    if (QAbstractButton* button = rgrpTask->button(choice)) button->setChecked(true);
}

}  // namespace varnolt
