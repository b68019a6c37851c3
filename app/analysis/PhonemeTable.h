// PhonemeTable: the phoneme table kept in memory for the whole run, so that an (accent,
// phoneme value) pair turns into a name, pictures and a vowel/consonant kind without asking the
// database again. Loaded once after the database is open.
#pragma once

#include <QImage>
#include <QList>
#include <QString>

namespace varnolt {

class ContentRepository;

struct PhonemeInfo {
    int id = -1;
    int accentId = -1;
    int value = 0;
    QString name;
    QString pictureFile;  // the pictures folder + the stored file name
    QString mouthFile;
    QString kind;  // "Vowel" or "Consonant"
};
using PhonemeInfoList = QList<PhonemeInfo>;

class PhonemeTable {
  public:
    // Loads the table from the content (without one the table stays empty). The pictures are
    // named relative to picturesFolder (the program's is its folder + "Data/PhonemeImages/").
    explicit PhonemeTable(ContentRepository* content = nullptr,
                          const QString& picturesFolder = QString());
    ~PhonemeTable();
    PhonemeTable(const PhonemeTable&) = delete;
    PhonemeTable& operator=(const PhonemeTable&) = delete;

    // Empties the table and reads it again; false when the database could not be read (the
    // table is then empty).
    bool load();

    int find(int accent, int value) const;  // index of the first match, or -1
    QString pictureFile(int accent, int value) const;
    // The picture in the "Small" folder beside it; empty when not found or without a picture.
    QString smallPictureFile(int accent, int value) const;
    QString phonemeName(int accent, int value) const;
    QString mouthFile(int accent, int value) const;
    // 1 vowel, 0 consonant, -1 not found.
    int isVowel(int accent, int value) const;
    // Appends a copy of every record of the accent, in table order.
    void phonemesOfAccent(int accent, PhonemeInfoList& out) const;

    const PhonemeInfoList& records() const { return m_records; }
    QString picturesFolder() const { return m_folder; }

    // The picture in the file; when the file is missing or unreadable, a plain placeholder of
    // the given size (light grey with a darker frame), never a null image.
    static QImage loadPicture(const QString& fileName, int placeholderSize = 64);
    static bool pictureExists(const QString& fileName);

  private:
    ContentRepository* m_content;
    QString m_folder;
    PhonemeInfoList m_records;
};

}  // namespace varnolt
