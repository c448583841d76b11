// The form machinery's side of a byte-stream property, as the tests play it: a reader or writer
// of a form declares each such property with the functions that read and write it and whether
// it must be written. A channel declares its "Data" stream through DefineChannelProperties.
#pragma once

#include "kit/Channel.h"

#include <QIODevice>
#include <QString>

#include <functional>

class TFiler {
public:
    virtual ~TFiler() = default;
    // The object this property's value is compared with when writing an inherited form, or
    // nullptr when there is none.
    virtual const PixelStore* Ancestor() const = 0;
    virtual void DefineBinaryProperty(const QString& Name,
                                      const std::function<void(QIODevice&)>& ReadData,
                                      const std::function<void(QIODevice&)>& WriteData,
                                      bool HasData) = 0;
};

// Declares Channel's "Data" to a form reader or writer.
inline void DefineChannelProperties(TChannel& Channel, TFiler& Filer) {
    Filer.DefineBinaryProperty(
        QStringLiteral("Data"), [&Channel](QIODevice& s) { Channel.ReadData(s); },
        [&Channel](QIODevice& s) { Channel.WriteData(s); }, Channel.HasData(Filer.Ancestor()));
}
