/*
 * Paints HTML over a gradient and bevels in place of QLabel's own drawing. QLabel still stores the
 * text, while the setters here keep the decoration and request a repaint. Each paint lays the text
 * out afresh in a temporary QTextDocument, confined to the area inside the bevels.
 */
#include "ui/components/thtmlabel.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>
#include <QtMath>

THTMLabel::THTMLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::RichText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void THTMLabel::setGradient(const QColor &from, const QColor &to)
{
    m_from = from;
    m_to = to;
    update();
}

void THTMLabel::setBevels(Bevel inner, Bevel outer)
{
    m_inner = inner;
    m_outer = outer;
    update();
}

void THTMLabel::setHtml(const QString &html)
{
    // The label keeps the text, so assistive tools read it as they read any label's.
    setText(html);
}

void THTMLabel::setVerticallyCentred(bool centred)
{
    m_centred = centred;
    // Keeps QLabel's alignment in step; paintEvent itself places the text by m_centred.
    setAlignment(Qt::AlignLeft | (centred ? Qt::AlignVCenter : Qt::AlignTop));
    update();
}

void THTMLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, m_from);
    gradient.setColorAt(1, m_to);
    painter.fillRect(rect(), gradient);
    drawBevels(painter, rect(), m_inner, m_outer);

    if (text().isEmpty())
        return;
    const int edge = bevelWidth(m_inner, m_outer);
    const QRect content = rect().adjusted(edge, edge, -edge, -edge);
    QTextDocument document;
    // The content starts right at the edge; only the HTML itself places it.
    document.setDocumentMargin(0);
    document.setDefaultFont(font());
    document.setHtml(text());
    // The width decides where lines wrap, so it must be set before the height is read below.
    document.setTextWidth(content.width());
    int top = content.top();
    // Content 40 high with a document of 25.2 starts 7 pixels down. A taller document gets a
    // negative offset and is cut at both ends.
    if (m_centred)
        top += (content.height() - qCeil(document.size().height())) / 2;

    // Set before the translation, because content is in widget coordinates.
    painter.setClipRect(content);
    painter.translate(content.left(), top);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // Text that the HTML leaves uncoloured takes the label's own foreground colour.
    context.palette.setColor(QPalette::Text, palette().color(foregroundRole()));
    document.documentLayout()->draw(&painter, context);
}
