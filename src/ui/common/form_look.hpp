#pragma once

// The main window's colours and face, shared by the parts that build its
// controls.

#include <QColor>
#include <QString>

namespace vornel {

inline const QColor kFormBackground(240, 240, 240);
inline const QColor kFormBlack(0, 0, 0);
inline const QColor kFormGrey(128, 128, 128);
inline const QString kFormFace = QStringLiteral("MS Sans Serif");
// The face's size of every control but the chart frame's caption.
inline constexpr double kFormPoints = 8.25;

}  // namespace vornel
