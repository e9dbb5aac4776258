// A level unit that shows a box itself: the layers check must refuse it.
void report() { Error_Message("text", "caption"); }
