/*
 * Builds the exercise picker: the unit's name as a heading, an ItemList with one row per exercise
 * showing its name, completion and average score, and OK and Cancel buttons. The list's selection
 * drives OK. chosenThemeId turns the selected id into the answer, onItemSelected enables OK only
 * while that answer is positive, and a click on OK accepts only then.
 */
#include "shell/UnitExerciseDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/ItemList.h"
#include "widgets/SkinPictures.h"

namespace varnolt {

namespace {

constexpr quint8 kExerciseTag = 1;

}  // namespace

UnitExerciseDialog::UnitExerciseDialog(const WidgetStyle& style, const QString& unitName,
                                       const QList<Exercise>& exercises, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmSelectUnitTheme"));
    setWindowTitle(style.text("SELECT_EXERCISE", "Select Exercise"));
    paintBackground(this, style.colour(SkinColour::Control));

    m_heading = new QLabel(unitName, this);
    m_heading->setObjectName(QStringLiteral("lblUnit"));
    m_heading->setFont(style.titleFont());
    m_heading->setWordWrap(true);

    m_list = new ItemList(style, this);
    m_list->setObjectName(QStringLiteral("fmeItemListExercises"));
    // Said with the unit's name, so a screen reader tells which unit's exercises these are.
    m_list->setAccessibleName(windowTitle() + QStringLiteral(": ") + unitName);
    m_list->addCaption(QString(), 11, Qt::AlignLeft);
    m_list->addCaption(style.text("ITEM", "Item"), 50, Qt::AlignLeft);
    m_list->addCaption(style.text("COMPLETED", "Completed"), 119, Qt::AlignRight);
    m_list->addCaption(style.text("SCORE", "Score"), 145, Qt::AlignRight);
    m_list->showCaptions();
    // Rows keep the order of the exercises given. Each row's id is the exercise's theme id, which
    // chosenThemeId gives back.
    for (const Exercise& exercise : exercises)
        m_list->addItem(exercise.themeId, exercise.name, kExerciseTag, exercise.completion,
                        exercise.average);

    m_ok = new QPushButton(style.text("BTN_OK", "OK"), this);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(style.text("UM_CANCEL", "Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    // Cancel never becomes the default button when it takes focus, so Enter keeps meaning OK.
    m_cancel->setAutoDefault(false);
    for (QPushButton* button : {m_ok, m_cancel}) {
        button->setFont(style.itemFont());
        button->setMinimumWidth(96);
    }
    connect(m_ok, &QPushButton::clicked, this, [this] {
        // Clicking OK with nothing chosen leaves the dialog open.
        if (chosenThemeId() > 0) accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_list->onItemSelected = [this](ItemListEntry*) { m_ok->setEnabled(chosenThemeId() > 0); };

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->setSpacing(10);
    layout->addWidget(m_heading);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    // Room for a handful of exercises without scrolling, and still inside a 1024x600 screen.
    setMinimumSize(520, 320);
    resize(640, 420);

    // OK starts disabled; within this dialog only onItemSelected turns it on, so with no
    // selectable row it stays off.
    m_ok->setEnabled(false);
    // A first id of 0 is still selected, but it gives no chosen theme, so OK stays off for it.
    if (const qint32 first = m_list->firstSelectableId(); first >= 0) m_list->selectById(first);
    m_list->setFocus();
}

int UnitExerciseDialog::chosenThemeId() const {
    // Any id of 0 or below counts as no choice, and -1 is returned for every such case.
    return m_list->selectedId() > 0 ? m_list->selectedId() : -1;
}

}  // namespace varnolt
