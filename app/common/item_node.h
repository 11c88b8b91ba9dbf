// The node of a singly linked list of kinded records: a page description's
// stamp items (PageSpec) and the object copier's queue (CopyQueueNode) are
// such lists. Each list names its own kinds; -1 is the list head.
#ifndef SHEAF_APP_COMMON_ITEM_NODE_H
#define SHEAF_APP_COMMON_ITEM_NODE_H

struct PageItemNode {
  int kind;    // -1 for the list head
  void* item;  // the item record; none for the head
  PageItemNode* next;

  PageItemNode() : kind(-1), item(nullptr), next(nullptr) {}
};

#endif  // SHEAF_APP_COMMON_ITEM_NODE_H
