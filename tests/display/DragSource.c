/* A window at a fixed place that offers files or folders as an operating-system drag, so
   that a test can drag them with xdotool like a file manager would.
   Usage: DragSource <path> <x> <y> [more paths...] */
#include <gtk/gtk.h>
#include <stdlib.h>

static gchar** uris;

static void onDragDataGet (GtkWidget* w, GdkDragContext* c, GtkSelectionData* data, guint info, guint t, gpointer u)
{
    (void) w; (void) c; (void) info; (void) t; (void) u;
    gtk_selection_data_set_uris (data, uris);
}

static gboolean quitLater (gpointer unused)
{
    (void) unused;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

int main (int argc, char** argv)
{
    gtk_init (&argc, &argv);
    if (argc < 4)
        return 2;
    uris = g_new0 (gchar*, (gsize) argc - 2);
    uris[0] = g_filename_to_uri (argv[1], NULL, NULL);
    for (int i = 4; i < argc; ++i)
        uris[i - 3] = g_filename_to_uri (argv[i], NULL, NULL);

    GtkWidget* window = gtk_window_new (GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size (GTK_WINDOW (window), 200, 200);
    gtk_window_move (GTK_WINDOW (window), atoi (argv[2]), atoi (argv[3]));
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add (GTK_CONTAINER (box), gtk_label_new ("drag me"));
    gtk_container_add (GTK_CONTAINER (window), box);

    gtk_drag_source_set (box, GDK_BUTTON1_MASK, NULL, 0, GDK_ACTION_COPY);
    gtk_drag_source_add_uri_targets (box);
    g_signal_connect (box, "drag-data-get", G_CALLBACK (onDragDataGet), NULL);
    g_signal_connect (window, "destroy", G_CALLBACK (gtk_main_quit), NULL);

    g_timeout_add_seconds (60, quitLater, NULL); /* never outlives a stuck test */
    gtk_widget_show_all (window);
    gtk_main();
    return 0;
}
