// The engine may show boxes.
void report() { show_message_box("text", "caption", 0); }
