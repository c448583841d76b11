// TChannel, one byte a pixel: a grey mask (levels 0..255) or a palette image (indexes into its
// own 256-entry table), kept in forms as the "Data" byte stream (an 8-bit packed
// device-independent bitmap; see Channel.cpp). The channel owns its store and palette; its owner
// listens to the changed signal. User-interface thread only.
#pragma once

#include "kit/PixelStore.h"

#include <QByteArray>
#include <QObject>

#include <cstdint>

class QIODevice;

// One byte a pixel: a grey mask or a palette image.
class TChannel : public QObject, public PixelStore {
    Q_OBJECT
public:
    explicit TChannel(bool AIsMask);
    ~TChannel() override;

    bool IsMask() const { return FIsMask; }
    // 256 entries of blue, green, red, 0. Exists while Allocated.
    uint8_t* Palette() { return FPalette; }
    const uint8_t* Palette() const { return FPalette; }

    // Copies an allocated TChannel's size, palette and pixels (not IsMask). nullptr or any
    // other kind of channel leaves this channel empty, without an error.
    void Assign(const PixelStore* Source);

    // The "Data" stream: an 8-bit packed device-independent bitmap (see Channels.cpp).
    // Damaged streams raise EChannelError and leave the channel empty.
    void ReadData(QIODevice& Stream);
    void ReadData(const QByteArray& Data);
    void WriteData(QIODevice& Stream) const;
    QByteArray WriteData() const;
    // Whether "Data" is written: always when allocated unless Ancestor is a TChannel; then only
    // when this channel differs from it.
    bool HasData(const PixelStore* Ancestor) const;

signals:
    // Emitted after ReadData and Assign have filled the channel and when the store is freed
    // (then Allocated is still true and the size is the old one; do not read the pixels). Not
    // emitted by the destructor: the owner is being destroyed.
    void changed(TChannel* sender);

protected:
    void AllocData() override;
    void FreeData() override;

private:
    void Changed();

    uint8_t* FPalette = nullptr;
    bool FIsMask;
};
