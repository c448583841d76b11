// The list of named configurations, the chosen one and the configuration file "LMT.cng". The
// session model (PatternSession, for the program and the offline renderer alike) owns one
// TConfigStore; the store owns its records. The control panel shows the list: after
// CreateDefaultConfig, and after a LoadConfigs that returned true, it refills its combo box
// from ConfigList. Its messages speak the language installed. User-interface thread only.
//
// File layout, little-endian, no signature: int32 chosen index, int32 N, then N records of
// 160 bytes (TConfigRecord), exactly 8 + 160 * N bytes.
#pragma once

#include "engine/PatternTypes.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

#include <sys/types.h>

// An ordered list of records that it owns. Record addresses stay valid until the record is
// deleted or the list is cleared.
class TConfigList {
public:
    TConfigList() = default;
    TConfigList(TConfigList&&) noexcept = default;
    TConfigList& operator=(TConfigList&&) noexcept = default;
    TConfigList(const TConfigList&) = delete;
    TConfigList& operator=(const TConfigList&) = delete;

    // Appends a zero-filled record named Name (cut to 20 characters) and returns it.
    TConfigRecord* AddConfig(const QString& Name);
    // Appends a copy of Record, all 160 bytes, and returns it.
    TConfigRecord* AddRecord(const TConfigRecord& Record);
    void DeleteConfig(int Index);
    int Count() const { return static_cast<int>(Records.size()); }
    // Index must lie in 0..Count() - 1 (std::out_of_range otherwise).
    TConfigRecord& operator[](int Index) { return *Records.at(static_cast<size_t>(Index)); }
    const TConfigRecord& operator[](int Index) const {
        return *Records.at(static_cast<size_t>(Index));
    }
    void Clear() { Records.clear(); }

private:
    std::vector<std::unique_ptr<TConfigRecord>> Records;
};

class TConfigStore { // the window-free half of the main window's configuration state
    Q_DECLARE_TR_FUNCTIONS(TConfigStore)

public:
    TConfigList ConfigList;
    int32_t CurrentConfigIndex = -1;
    bool ConfigsChanged = false;
    // The working copy of the settings that the panel's controls edit and the engine reads;
    // filled whole from the chosen record. Zero-filled until the built-in configuration is made.
    TConfigRecord CurrentConfig{};
    QString FileName = QStringLiteral("LMT.cng"); // bare name: the current directory

    // Appends the built-in configuration "Основная" ("Main" in English: its name in the
    // language installed when the list is made; a stored name stays as stored) as record 0 of
    // the new, empty list, chooses it, copies it into CurrentConfig and marks the list for
    // writing at close.
    void CreateDefaultConfig();

    // Replaces the list, the index and CurrentConfig with the file's contents; true when the
    // file was read whole. A missing or unopenable file (a folder, for one) returns false
    // silently; a file that is too short, or holds no record at all, shows the read message
    // and returns false; in both cases nothing changes. Only a regular file is read: the
    // file is opened without blocking and checked once open, so a FIFO or a device in its
    // place gets the read message and is left alone at close. A chosen index outside the
    // list chooses record 0; the records are kept byte for byte as stored (values that would
    // index out of bounds are kept in range where they are used, by the panel and the engine).
    // A caller that must tell a missing file from a rejected one sees the read message
    // through the message-box hook.
    // First, the temporary files that saves of processes now gone left beside the file
    // (FileName + ".new-PID-N") are removed.
    bool LoadConfigs();

    // Before the first save over a file that LoadConfigs rejected, that file's bytes are kept
    // beside it under the first free name of FileName + ".damaged", ".damaged.1", ... with
    // the original's permissions; when they cannot be kept, the message says so and nothing
    // is written.
    // Writes the list to a temporary file beside FileName, flushes it to disk and renames it
    // over FileName, so the old file or the new one is always there whole. Where no file can
    // be made beside it (a folder the user may not write to), the file itself is written in
    // place (RewriteInPlace): the new length is reserved first and the old bytes are put
    // back when a later step fails. FileName may be a symbolic link only to the regular file
    // this run read (or wrote) as a configuration file; any other link is left as it is and
    // the message says why. Nothing is created by following a link. False after the error
    // was reported through ShowMessage.
    bool SaveConfigs();

    // Why SaveConfigs would write nothing through FileName, a symbolic link (the message it
    // shows); empty when FileName is no link or names the file this run read.
    QString linkRefusal() const;

    // The file LoadConfigs last rejected (too short, or damaged counts), until it is kept.
    QString RejectedFile;

private:
    bool KeepRejectedFile();
    void removeStaleTemporaries() const;
    void rememberFile(int fd);

    // The file this run read as a configuration file, or wrote: device and inode.
    struct FileIdentity {
        uint64_t device = 0, inode = 0;
        bool known = false;
    } m_readFile;
};

// Writes data over the regular file open on fd (for reading and writing), whose contents
// are old, so that afterwards the file holds data or, when a step failed, old again: the
// whole new length is reserved before a byte changes (a full disk fails there), then data
// is written, the file cut to its length and flushed; after a failure old is written back.
// Returns 0 or the error number of the step that failed. writeAt is the positioned write
// (pwrite); a test gives one that fails part of the way. Only a process killed during the
// write can leave a mix of the two.
using TWriteAt = ssize_t (*)(int fd, const void* data, size_t size, off_t offset);
int RewriteInPlace(int fd, const QByteArray& old, const QByteArray& data, TWriteAt writeAt);

// The chosen configuration as "field=value" lines (the renderer's --show-config): the index,
// the count, then the chosen record as stored. Only the first two lines when no record is
// chosen.
QStringList DescribeConfig(const TConfigStore& Store);
