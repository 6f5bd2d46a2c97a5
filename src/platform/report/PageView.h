#pragma once

// Shows one page of a report document at a given scale, on a grey desk.

#include <QWidget>

#include <memory>

namespace platform {

class ReportDocument;

class PageView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMargin = 10;

    explicit PageView(QWidget *parent = nullptr);

    void setDocument(std::shared_ptr<const ReportDocument> document);
    // `page` is 0-based; a page not (yet) in the document shows an empty desk.
    void setPage(int page);
    int page() const { return m_page; }
    void setPixelsPerMm(double pixelsPerMm);
    double pixelsPerMm() const { return m_pixelsPerMm; }

    // The page's size in millimetres.
    QSizeF pageSizeMm() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateSize();

    std::shared_ptr<const ReportDocument> m_document;
    int m_page = 0;
    double m_pixelsPerMm = 96 / 25.4;
};

} // namespace platform
