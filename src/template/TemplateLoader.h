// Cutting a template text into its three blocks and reading each block into a PrintTemplate.
//
// A template text holds three blocks, each ended by the marker "+++end" (found by plain
// substring search, so also inside a line or behind a ";"): the invoice block, the first summary
// layout, the second summary layout. Anything after the third marker is ignored. Lines may end
// in CR LF, LF or CR; the text is read as if every line ended in CR LF. The next block starts
// two bytes after its marker (after the line end of a marker that ends its line). Text before a
// marker on the marker's line has no line end of its own and is no line of the block.
//
// ReadTemplateText reads a text and tells a TemplateReadHandler (TemplateReader.h) what it
// finds, with line numbers; LoadTemplateText is that reading with a handler that fills the
// template, so a checker told by the same calls sees what the loader reads.
#ifndef INVOICEPRINT_TEMPLATE_TEMPLATELOADER_H
#define INVOICEPRINT_TEMPLATE_TEMPLATELOADER_H

#include "template/PrintTemplate.h"
#include "template/TemplateReader.h"

namespace invoiceprint {

// The one range check of a template: the detail area's maximum line count.
constexpr int kMinDetailLines = 1;
constexpr int kMaxDetailLines = 250;

// The marker that ends each block.
constexpr char kTemplateBlockEnd[] = "+++end";

// Reads a whole template text (length bytes) and reports it to handler in the order
// TemplateReadHandler states. Never fails: a missing marker, an empty block or one that cannot be
// prepared is reported, and the reading goes on wherever a block can still be found (past an
// empty block; not past a block without a marker). A null text or a length below 1 reads as an
// empty text: its invoice block has no marker.
void ReadTemplateText(const char *text, int length, TemplateReadHandler *handler);

// Reads a whole template text (length bytes, NULs included as text) into *target. The target is
// replaced as a whole only when every block has been read and the detail area's maxLines is
// 1..250; on any failure it is left exactly as it was. Returns 0, or -1 when the text is empty,
// a marker is missing, a block is empty or too short to be followed by its line end, a block has
// no line end, or maxLines is out of range. An observer, when given, is told every call of the
// reading as ReadTemplateText tells it, from the same single pass.
int LoadTemplateText(const char *text, int length, PrintTemplate *target, TemplateReadHandler *observer = nullptr);

// The same into the process-wide configuration TheTemplate().
int LoadTemplateText(const char *text, int length);

// Prepares one block copy (length bytes plus a spare zero byte, changed in place) and reads it:
// block 0 replaces target->invoice, 1 target->summaryLayout1, 2 target->summaryLayout2; nothing
// else of the target is touched. Returns 0, or -1 (target untouched) when the block cannot be
// prepared or the block number is not 0..2.
int ParseTemplateBlock(char *block, int length, int blockNumber, PrintTemplate *target);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TEMPLATE_TEMPLATELOADER_H
