// The preview's page area: one prepared page drawn at the chosen zoom, scrolled when larger than
// the window. Only the page in view is drawn, and only when it is painted.
#pragma once

#include "report/PreparedPages.h"

#include <QAbstractScrollArea>

#include <functional>

namespace kivo {

class PreviewPageView : public QAbstractScrollArea {
  Q_OBJECT
public:
  enum class Zoom { Fit, Full, Width };

  explicit PreviewPageView(QWidget *parent = nullptr);

  // Where the page comes from (null when there is none); called at each paint.
  void setPageSource(std::function<const report::PreparedPage *()> source);
  void setZoom(Zoom zoom);
  Zoom zoom() const { return m_zoom; }
  // The page's size on screen in pixels at the current zoom.
  QSize pageSizeOnScreen() const;
  // Call when the page shown changed.
  void pageChanged();
  // How many times the page has been drawn (a page is drawn only when painted).
  int drawCount() const { return m_drawCount; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void updateScrollBars();

  std::function<const report::PreparedPage *()> m_source;
  Zoom m_zoom = Zoom::Width;
  int m_drawCount = 0;
};

}  // namespace kivo
