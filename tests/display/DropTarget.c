/* A window at a fixed place that takes file drops like a file manager or a host would, and
   writes what it received to a file: one line "URI <address>" per address in the drop, then
   "PATH <file>" for each that names a local file, then "DONE". Until then the file reads
   "READY" once the window is on screen, so a test drags onto it only when it can take the
   drop. Quits a second after the first drop. Usage: DropTarget <x> <y> <report file> */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

static const char* reportPath;

static gboolean quitLater (gpointer unused)
{
    (void) unused;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

static void onDragDataReceived (GtkWidget* w, GdkDragContext* context, gint x, gint y, GtkSelectionData* data,
                                guint info, guint time, gpointer unused)
{
    (void) w; (void) x; (void) y; (void) info; (void) unused;
    gchar** uris = gtk_selection_data_get_uris (data);
    FILE* report = fopen (reportPath, "w");
    if (report != NULL)
    {
        for (gchar** u = uris; u != NULL && *u != NULL; ++u)
            fprintf (report, "URI %s\n", *u);
        for (gchar** u = uris; u != NULL && *u != NULL; ++u)
        {
            gchar* file = g_filename_from_uri (*u, NULL, NULL);
            if (file != NULL)
                fprintf (report, "PATH %s\n", file);
            g_free (file);
        }
        fprintf (report, "DONE\n");
        fclose (report);
    }
    gtk_drag_finish (context, uris != NULL, FALSE, time);
    g_strfreev (uris);
    g_timeout_add (1000, quitLater, NULL);
}

static gboolean onMapped (GtkWidget* w, GdkEvent* event, gpointer unused)
{
    (void) w; (void) event; (void) unused;
    FILE* report = fopen (reportPath, "w");
    if (report != NULL)
    {
        fprintf (report, "READY\n");
        fclose (report);
    }
    return FALSE;
}

int main (int argc, char** argv)
{
    gtk_init (&argc, &argv);
    if (argc < 4)
        return 2;
    reportPath = argv[3];

    GtkWidget* window = gtk_window_new (GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size (GTK_WINDOW (window), 300, 300);
    gtk_window_move (GTK_WINDOW (window), atoi (argv[1]), atoi (argv[2]));
    GtkWidget* label = gtk_label_new ("drop here");
    gtk_container_add (GTK_CONTAINER (window), label);

    gtk_drag_dest_set (window, GTK_DEST_DEFAULT_ALL, NULL, 0, GDK_ACTION_COPY);
    gtk_drag_dest_add_uri_targets (window);
    g_signal_connect (window, "drag-data-received", G_CALLBACK (onDragDataReceived), NULL);
    g_signal_connect (window, "destroy", G_CALLBACK (gtk_main_quit), NULL);
    g_signal_connect (window, "map-event", G_CALLBACK (onMapped), NULL);

    g_timeout_add_seconds (90, quitLater, NULL); /* never outlives a stuck test */
    gtk_widget_show_all (window);
    gtk_main();
    return 0;
}
