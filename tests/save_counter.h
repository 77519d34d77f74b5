#pragma once

#include <QString>

// Counts how often the settings store file is written, by watching its folder with inotify: each
// sync of the store writes a new file and renames it over the old one, so each rename onto the
// file's name is one save; the first save of a file that does not exist yet links the new file
// in under its name instead, which shows as its creation. Reading the file (which opens it for
// writing too) counts nothing.
class SaveCounter {
public:
    explicit SaveCounter(const QString& settings_file);
    ~SaveCounter();
    SaveCounter(const SaveCounter&) = delete;
    SaveCounter& operator=(const SaveCounter&) = delete;

    // Saves seen since construction or the last reset().
    int count();
    void reset();

private:
    void drain();
    int fd_ = -1;
    int count_ = 0;
    QString file_name_;
};
