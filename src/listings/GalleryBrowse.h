// What Listing Enquiry needs of the Gallery while it browses the Gallery's list: the Gallery
// installs one of these when it is created.
#pragma once

namespace kivo {

namespace db {
class Dataset;
}

class GalleryBrowse {
public:
  virtual ~GalleryBrowse() = default;
  // The Gallery's listings query; its field "code" is the listing's Code.
  virtual db::Dataset *listingsQuery() = 0;
  // Whether the query's current row is ticked in the Gallery's grid, and ticking it.
  virtual bool currentSelected() = 0;
  virtual void setCurrentSelected(bool selected) = 0;
};

// The installed Gallery, or nullptr while there is none.
GalleryBrowse *galleryBrowse();
// Installs the Gallery (not owned; nullptr: none). Returns the previous one.
GalleryBrowse *setGalleryBrowse(GalleryBrowse *gallery);

}  // namespace kivo
