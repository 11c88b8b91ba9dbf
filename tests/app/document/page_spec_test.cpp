/*
 * Checks the paper-size table and PageSpec, which holds a page's size, rotation and a linked list
 * of items to draw. Size and rotation calls take either a value that sets the setting or a
 * non-positive one that only reports it; setting a size drops the paper index in favour of
 * explicit numbers. Text items are copied into heap records the list owns, while append_item takes
 * over records the caller allocated. free_items and set_geometry both empty the list back to its
 * head node.
 */
#include "app/document/page_spec.h"

#include <cstring>
#include <goo/gmem.h>
#include <gtest/gtest.h>
#include <string>

TEST(PaperSize, TableAndOutsideIndices) {
  int w = -7, h = -7;
  EXPECT_EQ(paper_size(1, &w, &h), 1);
  EXPECT_EQ(w, 594);
  EXPECT_EQ(h, 792);
  EXPECT_EQ(paper_size(9, &w, &h), 1);
  EXPECT_EQ(w, 612);
  EXPECT_EQ(h, 792);
  EXPECT_EQ(paper_size(12, &w, &h), 1);
  EXPECT_EQ(w, 792);
  EXPECT_EQ(h, 1224);
  // Indices 0, 13 and -1 lie outside the table: the call returns 0 and leaves both outputs at
  // their sentinels.
  for (int bad : {0, 13, -1}) {
    w = -7;
    h = -8;
    EXPECT_EQ(paper_size(bad, &w, &h), 0) << bad;
    EXPECT_EQ(w, -7);
    EXPECT_EQ(h, -8);
  }
}

TEST(PageSpec, SizeQueriesAndSettings) {
  PageSpec spec;
  // A default spec is on paper 1, so width(-1) and height(0) both report 594 x 792 without
  // changing anything.
  EXPECT_EQ(spec.width(-1), 594);
  EXPECT_EQ(spec.height(0), 792);
  // A positive width is stored and returned, and the paper index falls to 0; later queries give
  // the stored width while the height keeps paper 1's 792.
  EXPECT_EQ(spec.width(1000), 1000);
  EXPECT_EQ(spec.geometry.paper, 0);
  EXPECT_EQ(spec.width(-1), 1000);
  EXPECT_EQ(spec.height(-1), 792);

  // A paper index reports the table's size whatever was stored.
  PageSpec a4(5, 1, 1, 0);
  // Paper 5's table entry wins over the stored 1 x 1.
  EXPECT_EQ(a4.width(-1), 842);
  EXPECT_EQ(a4.height(-1), 1190);

  // Setting the height on paper 4 fills a missing width from the paper.
  PageSpec p4(4, 0, 0, 0);
  EXPECT_EQ(p4.height(500), 500);
  EXPECT_EQ(p4.geometry.paper, 0);
  EXPECT_EQ(p4.width(-1), 1190);
  EXPECT_EQ(p4.height(-1), 500);
}

TEST(PageSpec, RotationSnapsToQuarterTurns) {
  struct Case {
    int stored;
    int call;
    int expect;
  } cases[] = {
      {0, 44, 0},     {0, 45, 0},    {0, 46, 90},   {0, 135, 90}, {0, 136, 180},
      {0, 225, 180},  {0, 226, 270}, {0, 315, 270}, {0, 316, 0},  {0, 450, 90},
      {-90, -1, 270}, {-720, 0, 0},  {90, 0, 90},
  };
  // Calls of 1 and above snap to the nearest quarter turn modulo 360, with exact halfway values
  // (45, 135, 225, 315) rounding down: 46 gives 90 and 316 wraps to 0. Calls of 0 or below report
  // the stored value normalized, so -90 reads as 270 and -720 as 0.
  for (const Case& c : cases) {
    PageSpec spec;
    spec.geometry.rotation = c.stored;
    EXPECT_EQ(spec.rotation(c.call), c.expect) << c.stored << " " << c.call;
    // The snapped or normalized value is written back into the geometry.
    EXPECT_EQ(spec.geometry.rotation, c.expect);
  }
}

TEST(PageSpec, TextItemsOwnTheirTexts) {
  PageSpec spec;
  std::string font = "Helvetica";
  std::string text = "Page &p";
  std::string link = "https://example.org/";
  TextItem item;
  item.font_name = &font[0];
  item.text = &text[0];
  item.link_target = &link[0];
  item.font_size = 11;
  item.link_kind = 1;
  ASSERT_EQ(spec.add_text_item(item), 1);

  TextItem second;
  second.text = const_cast<char*>("second");
  ASSERT_EQ(spec.add_text_item(second), 1);

  // The caller's buffers change after adding, so the checks below show the spec kept copies rather
  // than these pointers.
  font[0] = 'X';
  text.assign("changed");
  link.clear();

  PageItemNode* first = spec.head.next;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->kind, PAGE_ITEM_TEXT);
  const TextItem* stored = static_cast<TextItem*>(first->item);
  EXPECT_STREQ(stored->font_name, "Helvetica");
  EXPECT_STREQ(stored->text, "Page &p");
  EXPECT_STREQ(stored->link_target, "https://example.org/");
  EXPECT_EQ(stored->font_size, 11);
  ASSERT_NE(first->next, nullptr);
  EXPECT_EQ(spec.tail, first->next);
  const TextItem* stored2 = static_cast<TextItem*>(first->next->item);
  // The second item set no font, so it carries TextItem's default Courier.
  EXPECT_STREQ(stored2->font_name, "Courier");
  EXPECT_EQ(stored2->link_target, nullptr);

  // An item without text is refused.
  TextItem empty;
  EXPECT_EQ(spec.add_text_item(empty), 0);

  // Only the head node remains, with tail pointing back at it so the next append links right after
  // the head.
  spec.free_items();
  EXPECT_EQ(spec.head.next, nullptr);
  EXPECT_EQ(spec.tail, &spec.head);
  EXPECT_EQ(spec.head.kind, PAGE_ITEM_HEAD);

  // set_geometry empties the list as well; the destructor frees the rest.
  ASSERT_EQ(spec.add_text_item(second), 1);
  EXPECT_EQ(spec.set_geometry(0, 300, 400, 90), 1);
  EXPECT_EQ(spec.head.next, nullptr);
  EXPECT_EQ(spec.width(-1), 300);
  EXPECT_EQ(spec.height(-1), 400);
  // This item is left in the list for the destructor to free.
  ASSERT_EQ(spec.add_text_item(second), 1);
}

TEST(PageItemNode, DefaultsAndTextItemDefaults) {
  PageItemNode node;
  EXPECT_EQ(node.kind, -1);
  EXPECT_EQ(node.item, nullptr);
  EXPECT_EQ(node.next, nullptr);
  TextItem item;
  EXPECT_STREQ(item.font_name, "Courier");
  EXPECT_EQ(item.x, 64);
  EXPECT_EQ(item.y, 64);
  EXPECT_EQ(item.color, 255);
  EXPECT_EQ(item.font_size, 16);
  EXPECT_EQ(item.word_wrap, 1);
  EXPECT_EQ(item.box_width, -1);
  EXPECT_EQ(item.box_height, -1);
  PageSpec spec;
  EXPECT_EQ(spec.source, nullptr);
  EXPECT_EQ(spec.geometry.paper, 1);
}

TEST(PageSpec, AppendItemTakesHeapRecordsOfEveryKind) {
  LineItem line;
  EXPECT_EQ(line.x, 0);
  EXPECT_EQ(line.thickness, 0);
  EXPECT_EQ(line.height_percent, 0);
  ImageItem image;
  EXPECT_EQ(image.file_name, nullptr);
  EXPECT_EQ(image.link_target, nullptr);
  EXPECT_EQ(image.box_width, 0);
  EXPECT_EQ(image.link_page, 0);

  PageSpec spec;
  ImageItem* owned = new ImageItem();
  owned->file_name = copyString("a.png");
  owned->link_target = copyString("https://example.org/");
  // The node keeps the caller's heap pointer itself, as the check below shows, and the record
  // becomes the list's to free.
  ASSERT_EQ(spec.append_item(PAGE_ITEM_IMAGE, owned), 1);
  ASSERT_EQ(spec.append_item(PAGE_ITEM_LINE, new LineItem()), 1);
  EXPECT_EQ(spec.head.next->kind, PAGE_ITEM_IMAGE);
  EXPECT_EQ(spec.head.next->item, owned);
  EXPECT_EQ(spec.tail->kind, PAGE_ITEM_LINE);

  // No item, or a kind the list does not hold, is refused and stays the caller's.
  EXPECT_EQ(spec.append_item(PAGE_ITEM_LINE, nullptr), 0);
  LineItem kept;
  // kept lives on the stack; a refused append must not take it over, and the tail stays at the
  // last accepted node.
  EXPECT_EQ(spec.append_item(PAGE_ITEM_HEAD, &kept), 0);
  EXPECT_EQ(spec.append_item(7, &kept), 0);
  EXPECT_EQ(spec.tail->kind, PAGE_ITEM_LINE);

  // The owned texts go with the list (the leak checker watches).
  spec.free_items();
  EXPECT_EQ(spec.head.next, nullptr);
  ASSERT_EQ(spec.append_item(PAGE_ITEM_LINE, new LineItem()), 1);
}
