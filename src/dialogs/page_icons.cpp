/*
 * Supplies the Add and Remove button icons. The icon theme's list-add or list-remove is used when
 * present; otherwise a drawn plus or minus on a coloured disc, at 16 and 32 pixels, is the
 * fallback.
 */
#include "dialogs/page_icons.h"

#include <QPainter>
#include <QPixmap>

namespace qw::dialogs {

namespace {

// A plus or minus sign on a round badge, at 16 and 32 pixels.
QIcon DrawnSign(bool plus, const QColor& color) {
  QIcon icon;
  for (int size : {16, 32}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // Inset by half a pixel so the antialiased edge of the disc is not clipped at the pixmap
    // border.
    painter.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
    painter.setBrush(Qt::white);
    // At 16 pixels: bar 2, arm 4.8 and mid 8. The horizontal stroke runs from 3.2 to 12.8 across
    // and from 7 to 9 down.
    const qreal bar = size / 8.0;
    const qreal arm = size * 0.3;
    const qreal mid = size / 2.0;
    painter.drawRect(QRectF(mid - arm, mid - bar / 2, 2 * arm, bar));
    if (plus) painter.drawRect(QRectF(mid - bar / 2, mid - arm, bar, 2 * arm));
    // The painter must release the pixmap before it is added to the icon.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

QIcon AddButtonIcon() {
  // The drawn icon is built on every call, even when the theme provides one.
  return QIcon::fromTheme(QStringLiteral("list-add"),
                          DrawnSign(true, QColor(0x2e, 0x8b, 0x57)));
}

QIcon RemoveButtonIcon() {
  return QIcon::fromTheme(QStringLiteral("list-remove"),
                          DrawnSign(false, QColor(0xc0, 0x39, 0x2b)));
}

}  // namespace qw::dialogs
