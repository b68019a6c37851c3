// ContentRepository: the course content (themes, items and their word/syllable/phoneme trees,
// accents, nationalities, units, speakers, phonemes and sound lessons), read and written with
// bound values only.
//
// Failures: a list whose statement failed comes back with ok false and no rows; a record whose
// statements failed comes back with id -1; a look-up that fails or finds nothing returns -1; a
// write that fails returns false (or -1 for a new id) and leaves nothing half-written.
#pragma once

#include <QString>

#include <functional>

#include "data/Database.h"
#include "data/QueryRows.h"
#include "data/Records.h"

namespace varnolt {

class ContentRepository {
  public:
    // expandPath turns a speaker's stored folder (which may hold placeholders) into a real one;
    // without it the folder is taken as stored.
    explicit ContentRepository(Database& database,
                               std::function<QString(const QString&)> expandPath = {});
    ContentRepository(const ContentRepository&) = delete;
    ContentRepository& operator=(const ContentRepository&) = delete;

    Database& database() const { return m_db; }

    // The teacher voices of the logged-on learner. When the primary one is set (id >= 0), a
    // loaded item's fileName becomes the full path of its recording.
    Speaker primarySpeaker;
    Speaker secondarySpeaker;

    // ---- themes and items ---------------------------------------------------------------------
    Theme loadTheme(int themeId);
    QueryResult<int> listThemeIds();
    QueryResult<CatalogueThemeRow> listThemesForCatalogue();
    int countThemes();
    // The item with its words, syllables and phonemes (id -1 when absent or when any part of
    // the tree could not be read).
    ThemeItem loadThemeItem(int itemId);
    Word loadWord(int wordId);
    Syllable loadSyllable(int syllableId);
    SyllablePhoneme loadSyllablePhoneme(int id);
    QString itemDefinition(int itemId);
    QueryResult<int> listRolePlayItemIds(int themeId, int male);

    // ---- accents, phonemes, speakers ----------------------------------------------------------
    QueryResult<PhonemeRow> listPhonemes();
    VowelRange accentVowelRange(int accentId, int male);  // all 0 without rows
    QueryResult<AccentVowelRow> listAccentVowels(int accentId, int male);
    Speaker loadSpeaker(int accentId, int male);
    QueryResult<QString> listAccentNamesWithThemes();
    QString accentName(int accentId);
    int findAccentId(const QString& name);
    QString nationalityName(int nationalityId);
    int findNationalityId(const QString& name);
    QueryResult<QString> listNationalities();
    QueryResult<UnitRow> listUnits();

    // ---- sound lessons ------------------------------------------------------------------------
    SoundLesson loadSoundLesson(int lessonId);
    int findWordLessonForItem(int accentId, int male, int itemId);
    int findMinimalPairLesson(int accentId, int male, int itemId1, int itemId2);
    SoundLesson loadSoundLessonByName(const QString& name, int lessonType, int accentId, int male);
    // The new lesson's id, -1 on failure.
    int addMinimalPairLesson(const QString& name, int accentId, int male, int itemId1, int itemId2,
                             int phoneme1, int phoneme2);
    int addWordLesson(const QString& name, int accentId, int male, int itemId);

    // ---- content writes -----------------------------------------------------------------------
    int findTheme(int accentId, const QString& name, int level);
    int addTheme(const Theme& theme);  // the new id, -1 on failure
    bool updateTheme(const Theme& theme);
    int findThemeItem(int themeId, const QString& name, int itemType, int male);
    int findThemeItemByFile(int themeId, const QString& name, const QString& fileName, int itemType,
                            int male);
    // Without letter case; the first match.
    int findThemeItemByName(const QString& name, int itemType, int male);
    // Items of the kind with that name (without letter case) in the theme, or in any theme of
    // the accent.
    int findItemInTheme(int accentId, int themeId, int male, const QString& name, int itemType);
    int findItemForAccent(int accentId, int male, const QString& name, int itemType);
    // Stores the item and everything below it in one transaction; new rows get their ids.
    bool saveThemeItem(ThemeItem& item);
    bool saveWord(Word& word);
    bool saveSyllable(Syllable& syllable);
    bool saveSyllablePhoneme(SyllablePhoneme& phoneme);

  private:
    QString recordingPath(const QString& fileName) const;

    Database& m_db;
    std::function<QString(const QString&)> m_expandPath;
};

}  // namespace varnolt
