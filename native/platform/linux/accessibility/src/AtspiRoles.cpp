/*
 * Translates an AT-SPI role into a role and an optional subrole name. States are consulted only
 * for text, document and combo box roles. Many AT-SPI roles fold onto one name, and any role not
 * listed becomes "AXUnknown" without a subrole.
 */
#include "AtspiRoles.h"

namespace quenbry::platform::linuxos {

// The returned views point at string literals, which have static storage, so they stay valid after
// the call.
AXRoleNames axRoleFor(AtspiRole role, RoleStates states) {
    switch (role) {
    case ATSPI_ROLE_APPLICATION:
        return {"AXApplication", std::nullopt};
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
        // Frames and plain windows share "AXWindow" with dialogs and choosers; only the subrole
        // tells a standard window from a dialog.
        return {"AXWindow", "AXStandardWindow"};
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_FILE_CHOOSER:
    case ATSPI_ROLE_COLOR_CHOOSER:
    case ATSPI_ROLE_FONT_CHOOSER:
    case ATSPI_ROLE_ALERT:
        return {"AXWindow", "AXDialog"};
    // A text role's kind follows its lines: GTK gives entries and text views
    // the same role and tells them apart by state.
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_ENTRY:
        // For example, an entry whose states report several lines becomes "AXTextArea", and the
        // same entry without them becomes "AXTextField".
        return {states.multiLine ? "AXTextArea" : "AXTextField", std::nullopt};
    case ATSPI_ROLE_PASSWORD_TEXT:
        // Password text is a field whatever its lines, marked by the secure subrole.
        return {"AXTextField", "AXSecureTextField"};
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_EDITBAR:
        return {"AXTextArea", std::nullopt};
    case ATSPI_ROLE_TERMINAL:
        // A terminal is a text area whatever its states, told apart from other text areas only by
        // its subrole.
        return {"AXTextArea", "AXTerminalArea"};
    case ATSPI_ROLE_DOCUMENT_WEB:
    case ATSPI_ROLE_DOCUMENT_FRAME:
    case ATSPI_ROLE_HTML_CONTAINER:
        // All three web document roles map to the same web area with no subrole.
        return {"AXWebArea", std::nullopt};
    case ATSPI_ROLE_DOCUMENT_EMAIL:
    case ATSPI_ROLE_DOCUMENT_PRESENTATION:
    case ATSPI_ROLE_DOCUMENT_SPREADSHEET:
        // These documents count as a text area only when editable; read-only ones become a plain
        // group.
        return {states.editable ? "AXTextArea" : "AXGroup", std::nullopt};
    // A combo box takes typed text only when it has an entry.
    case ATSPI_ROLE_COMBO_BOX:
        return {states.editable ? "AXComboBox" : "AXPopUpButton", std::nullopt};
    case ATSPI_ROLE_SPIN_BUTTON:
        return {"AXIncrementor", std::nullopt};
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_CAPTION:
    case ATSPI_ROLE_BLOCK_QUOTE:
    case ATSPI_ROLE_FOOTNOTE:
    case ATSPI_ROLE_COMMENT:
        return {"AXStaticText", std::nullopt};
    case ATSPI_ROLE_HEADING:
        return {"AXHeading", std::nullopt};
    case ATSPI_ROLE_LINK:
        return {"AXLink", std::nullopt};
    case ATSPI_ROLE_IMAGE:
    case ATSPI_ROLE_ICON:
    case ATSPI_ROLE_ANIMATION:
        return {"AXImage", std::nullopt};
    case ATSPI_ROLE_PUSH_BUTTON:
        return {"AXButton", std::nullopt};
    case ATSPI_ROLE_TOGGLE_BUTTON:
        // A toggle button is reported as a check box, and its "AXToggle" subrole is all that
        // separates it from a real check box below.
        return {"AXCheckBox", "AXToggle"};
    case ATSPI_ROLE_CHECK_BOX:
        return {"AXCheckBox", std::nullopt};
    case ATSPI_ROLE_RADIO_BUTTON:
        return {"AXRadioButton", std::nullopt};
    case ATSPI_ROLE_PUSH_BUTTON_MENU:
        return {"AXMenuButton", std::nullopt};
    case ATSPI_ROLE_MENU_BAR:
        return {"AXMenuBar", std::nullopt};
    case ATSPI_ROLE_MENU:
    case ATSPI_ROLE_POPUP_MENU:
        return {"AXMenu", std::nullopt};
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
    case ATSPI_ROLE_TEAROFF_MENU_ITEM:
        // Check, radio and tear-off menu items all collapse into one role, so their kind is not
        // carried.
        return {"AXMenuItem", std::nullopt};
    case ATSPI_ROLE_TOOL_BAR:
        return {"AXToolbar", std::nullopt};
    case ATSPI_ROLE_PAGE_TAB_LIST:
        return {"AXTabGroup", std::nullopt};
    case ATSPI_ROLE_PAGE_TAB:
        return {"AXTab", std::nullopt};
    case ATSPI_ROLE_SCROLL_PANE:
    case ATSPI_ROLE_VIEWPORT:
        return {"AXScrollArea", std::nullopt};
    case ATSPI_ROLE_SCROLL_BAR:
        return {"AXScrollBar", std::nullopt};
    case ATSPI_ROLE_SLIDER:
        return {"AXSlider", std::nullopt};
    case ATSPI_ROLE_PROGRESS_BAR:
    case ATSPI_ROLE_LEVEL_BAR:
        return {"AXProgressIndicator", std::nullopt};
    case ATSPI_ROLE_SPLIT_PANE:
        return {"AXSplitGroup", std::nullopt};
    case ATSPI_ROLE_SEPARATOR:
        // Separators take the splitter role even outside a split pane.
        return {"AXSplitter", std::nullopt};
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX:
    case ATSPI_ROLE_DESCRIPTION_LIST:
        return {"AXList", std::nullopt};
    case ATSPI_ROLE_LIST_ITEM:
    case ATSPI_ROLE_DESCRIPTION_TERM:
    case ATSPI_ROLE_DESCRIPTION_VALUE:
        return {"AXListItem", std::nullopt};
    case ATSPI_ROLE_TABLE:
        return {"AXTable", std::nullopt};
    case ATSPI_ROLE_TREE:
    case ATSPI_ROLE_TREE_TABLE:
        return {"AXOutline", std::nullopt};
    case ATSPI_ROLE_TABLE_ROW:
    case ATSPI_ROLE_TREE_ITEM:
        // Table rows and tree items share "AXRow", pairing with the table and outline containers
        // above.
        return {"AXRow", std::nullopt};
    case ATSPI_ROLE_TABLE_CELL:
    case ATSPI_ROLE_TABLE_COLUMN_HEADER:
    case ATSPI_ROLE_TABLE_ROW_HEADER:
        // Header cells take the same role as data cells.
        return {"AXCell", std::nullopt};
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_FORM:
    case ATSPI_ROLE_GROUPING:
    case ATSPI_ROLE_ARTICLE:
    case ATSPI_ROLE_LANDMARK:
    case ATSPI_ROLE_LAYERED_PANE:
    case ATSPI_ROLE_ROOT_PANE:
    case ATSPI_ROLE_INTERNAL_FRAME:
    case ATSPI_ROLE_EMBEDDED:
    case ATSPI_ROLE_STATUS_BAR:
    case ATSPI_ROLE_INFO_BAR:
    case ATSPI_ROLE_NOTIFICATION:
        // Structural containers, panes and status, info and notification bars all become a plain
        // group.
        return {"AXGroup", std::nullopt};
    default:
        // Every role not listed above lands here, with no subrole.
        return {"AXUnknown", std::nullopt};
    }
}

} // namespace quenbry::platform::linuxos
