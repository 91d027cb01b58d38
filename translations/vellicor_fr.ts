<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>TAboutForm</name>
    <message>
        <source>About Vellicor</source>
        <translation>À propos de Vellicor</translation>
    </message>
    <message>
        <source>Disk image browser, extractor and capture tool</source>
        <translation>Navigateur, extracteur et outil de capture d’images disque</translation>
    </message>
    <message>
        <source>Build %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Valider</translation>
    </message>
</context>
<context>
    <name>TCaptureForm</name>
    <message>
        <source>Capturing...</source>
        <translation>Capture en cours…</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>to</source>
        <translation>vers</translation>
    </message>
    <message>
        <source>Target</source>
        <translation>Cible</translation>
    </message>
    <message>
        <source>Writing...</source>
        <translation>Écriture en cours…</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Progression</translation>
    </message>
    <message>
        <source>Pass of the capture and the sectors still bad</source>
        <translation>Passe de la capture et secteurs encore défectueux</translation>
    </message>
    <message>
        <source>Save the map</source>
        <translation>Enregistrer la carte</translation>
    </message>
    <message>
        <source>Keep a map of the capture beside the image (IMAGE.map): a stopped capture keeps its image and resumes from the map; it takes effect from the next capture</source>
        <translation>Conserver une carte de la capture à côté de l’image (IMAGE.map) : une capture arrêtée garde son image et reprend d’après la carte ; s’applique à partir de la prochaine capture</translation>
    </message>
    <message>
        <source>Details &gt;&gt;</source>
        <translation>Détails &gt;&gt;</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Error Log:</source>
        <translation>Journal des erreurs :</translation>
    </message>
    <message>
        <source>Error Log</source>
        <translation>Journal des erreurs</translation>
    </message>
</context>
<context>
    <name>TExtractDialog</name>
    <message>
        <source>Extract</source>
        <translation>Extraire</translation>
    </message>
    <message>
        <source>E&amp;xtract To:</source>
        <translation>E&amp;xtraire vers :</translation>
    </message>
    <message>
        <source>Extract To</source>
        <translation>Extraire vers</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>Parcourir…</translation>
    </message>
    <message>
        <source> Files </source>
        <translation> Fichiers </translation>
    </message>
    <message>
        <source>&amp;All Files (Entire Image)</source>
        <translation>&amp;Tous les fichiers (image entière)</translation>
    </message>
    <message>
        <source>&amp;Selected Files</source>
        <translation>Fichiers &amp;sélectionnés</translation>
    </message>
    <message>
        <source>&amp;Preserve File Dates</source>
        <translation>&amp;Conserver les dates des fichiers</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>TImagePropertiesForm</name>
    <message>
        <source>Image Properties</source>
        <translation>Propriétés de l’image</translation>
    </message>
    <message>
        <source>Image properties</source>
        <translation>Propriétés de l’image</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>TfmBatchCapturing</name>
    <message>
        <source>Batch Capture</source>
        <translation>Capture en série</translation>
    </message>
    <message>
        <source>Source Drive:</source>
        <translation>Lecteur source :</translation>
    </message>
    <message>
        <source>Source Drive</source>
        <translation>Lecteur source</translation>
    </message>
    <message>
        <source>Destination Folder:</source>
        <translation>Dossier de destination :</translation>
    </message>
    <message>
        <source>Destination Folder</source>
        <translation>Dossier de destination</translation>
    </message>
    <message>
        <source>...</source>
        <translation>…</translation>
    </message>
    <message>
        <source>Browse for the destination folder</source>
        <translation>Choisir le dossier de destination</translation>
    </message>
    <message>
        <source>Base Filename:</source>
        <translation>Nom de fichier de base :</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>Image</translation>
    </message>
    <message>
        <source>Base Filename</source>
        <translation>Nom de fichier de base</translation>
    </message>
    <message>
        <source>Number of Digits:</source>
        <translation>Nombre de chiffres :</translation>
    </message>
    <message>
        <source>Number of Digits</source>
        <translation>Nombre de chiffres</translation>
    </message>
    <message>
        <source>2</source>
        <translation>2</translation>
    </message>
    <message>
        <source>3</source>
        <translation>3</translation>
    </message>
    <message>
        <source>4</source>
        <translation>4</translation>
    </message>
    <message>
        <source>Starting Number:</source>
        <translation>Numéro de départ :</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>Starting Number</source>
        <translation>Numéro de départ</translation>
    </message>
    <message>
        <source>Increase Starting Number</source>
        <translation>Augmenter le numéro de départ</translation>
    </message>
    <message>
        <source>Decrease Starting Number</source>
        <translation>Diminuer le numéro de départ</translation>
    </message>
    <message>
        <source>Sample Filename:</source>
        <translation>Exemple de nom de fichier :</translation>
    </message>
    <message>
        <source>Sample Filename</source>
        <translation>Exemple de nom de fichier</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Démarrer</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>TfmExtractForm</name>
    <message>
        <source>Extracting...</source>
        <translation>Extraction en cours…</translation>
    </message>
    <message>
        <source>Extracting</source>
        <translation>Extraction en cours</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Progression</translation>
    </message>
    <message>
        <source>Details &gt;&gt;</source>
        <translation>Détails &gt;&gt;</translation>
    </message>
    <message>
        <source>Open Folder</source>
        <translation>Ouvrir le dossier</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Report:</source>
        <translation>Rapport :</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>Rapport</translation>
    </message>
</context>
<context>
    <name>TfmFileAssociation</name>
    <message>
        <source>File Associations</source>
        <translation>Associations de fichiers</translation>
    </message>
    <message>
        <source>Please select file extensions which should be assigned to Vellicor:</source>
        <translation>Veuillez choisir les extensions de fichiers à associer à Vellicor :</translation>
    </message>
    <message>
        <source>File extensions</source>
        <translation>Extensions de fichiers</translation>
    </message>
    <message>
        <source>Assign</source>
        <translation>Associer</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>TfmFileExtracting</name>
    <message>
        <source>Opening the file</source>
        <translation>Ouverture du fichier</translation>
    </message>
    <message>
        <source>Opening the file, please wait...</source>
        <translation>Ouverture du fichier, veuillez patienter…</translation>
    </message>
</context>
<context>
    <name>TfmFileProperties</name>
    <message>
        <source>Properties pages</source>
        <translation>Pages des propriétés</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Général</translation>
    </message>
    <message>
        <source>Icon</source>
        <translation>Icône</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Type:</source>
        <translation>Type :</translation>
    </message>
    <message>
        <source>File System:</source>
        <translation>Système de fichiers :</translation>
    </message>
    <message>
        <source>Location:</source>
        <translation>Emplacement :</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Taille :</translation>
    </message>
    <message>
        <source>Created:</source>
        <translation>Créé :</translation>
    </message>
    <message>
        <source>Modified:</source>
        <translation>Modifié :</translation>
    </message>
    <message>
        <source>Accessed:</source>
        <translation>Dernier accès :</translation>
    </message>
    <message>
        <source>Attributes:</source>
        <translation>Attributs :</translation>
    </message>
    <message>
        <source>Contains:</source>
        <translation>Contenu :</translation>
    </message>
    <message>
        <source>Technical Info</source>
        <translation>Informations techniques</translation>
    </message>
    <message>
        <source>File Info Offset:</source>
        <translation>Position des informations :</translation>
    </message>
    <message>
        <source>File Data Offset:</source>
        <translation>Position des données :</translation>
    </message>
    <message>
        <source>First Cluster:</source>
        <translation>Premier cluster :</translation>
    </message>
    <message>
        <source> File is Damaged </source>
        <translation> Le fichier est endommagé </translation>
    </message>
    <message>
        <source>File data has following errors:</source>
        <translation>Les données du fichier présentent les erreurs suivantes :</translation>
    </message>
    <message>
        <source>Errors</source>
        <translation>Erreurs</translation>
    </message>
    <message>
        <source>Long File Name:</source>
        <translation>Nom de fichier long :</translation>
    </message>
    <message>
        <source>Short File Name:</source>
        <translation>Nom de fichier court :</translation>
    </message>
    <message>
        <source>Logical Size:</source>
        <translation>Taille logique :</translation>
    </message>
    <message>
        <source> File (Folder) is Damaged </source>
        <translation> Le fichier (dossier) est endommagé </translation>
    </message>
    <message>
        <source>The file (folder) data has following errors:</source>
        <translation>Les données du fichier (dossier) présentent les erreurs suivantes :</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>Valider</translation>
    </message>
    <message>
        <source>Inode:</source>
        <translation>Inode :</translation>
    </message>
    <message>
        <source>Inode Offset:</source>
        <translation>Position de l’inode :</translation>
    </message>
    <message>
        <source>Mode:</source>
        <translation>Mode :</translation>
    </message>
    <message>
        <source>Owner:</source>
        <translation>Propriétaire :</translation>
    </message>
    <message>
        <source>Group:</source>
        <translation>Groupe :</translation>
    </message>
    <message>
        <source>Links:</source>
        <translation>Liens :</translation>
    </message>
    <message>
        <source>Changed:</source>
        <translation>État modifié :</translation>
    </message>
    <message>
        <source>Flags:</source>
        <translation>Indicateurs :</translation>
    </message>
    <message>
        <source>Data:</source>
        <translation>Données :</translation>
    </message>
</context>
<context>
    <name>TfmInternalError</name>
    <message>
        <source>Internal Error</source>
        <translation>Erreur interne</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>Error message</source>
        <translation>Message d’erreur</translation>
    </message>
    <message>
        <source>Please report this problem to the Vellicor support team.</source>
        <translation>Veuillez signaler ce problème à l’équipe d’assistance de Vellicor.</translation>
    </message>
    <message>
        <source>&lt;a href=&quot;report&quot;&gt;Click here to generate a bug report email&lt;/a&gt;</source>
        <translation>&lt;a href=&quot;report&quot;&gt;Cliquez ici pour rédiger un courriel de rapport de bogue&lt;/a&gt;</translation>
    </message>
    <message>
        <source>Click here to generate a bug report email</source>
        <translation>Cliquez ici pour rédiger un courriel de rapport de bogue</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation>&amp;Valider</translation>
    </message>
</context>
<context>
    <name>TfmMain</name>
    <message>
        <source>Vellicor</source>
        <translation>Vellicor</translation>
    </message>
    <message>
        <source>Current folder</source>
        <translation>Dossier actuel</translation>
    </message>
    <message>
        <source>Level Up</source>
        <translation>Dossier parent</translation>
    </message>
    <message>
        <source>File List Style</source>
        <translation>Affichage de la liste des fichiers</translation>
    </message>
    <message>
        <source>Show Folders</source>
        <translation>Afficher les dossiers</translation>
    </message>
    <message>
        <source>Image Properties</source>
        <translation>Propriétés de l’image</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Dossiers</translation>
    </message>
    <message>
        <source>Hide Folders</source>
        <translation>Masquer les dossiers</translation>
    </message>
    <message>
        <source>Image Information</source>
        <translation>Informations sur l’image</translation>
    </message>
    <message>
        <source>Disk Volume Label</source>
        <translation>Nom du volume</translation>
    </message>
    <message>
        <source>Image File System</source>
        <translation>Système de fichiers de l’image</translation>
    </message>
    <message>
        <source>Image Virtual Data Size</source>
        <translation>Taille virtuelle des données de l’image</translation>
    </message>
    <message>
        <source>Image is damaged</source>
        <translation>L’image est endommagée</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Fichier</translation>
    </message>
    <message>
        <source>&amp;Image</source>
        <translation>&amp;Image</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Affichage</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>Aid&amp;e</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>&amp;Ouvrir…</translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation>Ctrl+O</translation>
    </message>
    <message>
        <source>File &amp;Associations...</source>
        <translation>&amp;Associations de fichiers…</translation>
    </message>
    <message>
        <source>&amp;Reload</source>
        <translation>&amp;Recharger</translation>
    </message>
    <message>
        <source>F5</source>
        <translation>F5</translation>
    </message>
    <message>
        <source>&amp;Close Image</source>
        <translation>&amp;Fermer l’image</translation>
    </message>
    <message>
        <source>Ctrl+W</source>
        <translation>Ctrl+W</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Ctrl+Q</translation>
    </message>
    <message>
        <source>Extract To...</source>
        <translation>Extraire vers…</translation>
    </message>
    <message>
        <source>Image Properties...</source>
        <translation>Propriétés de l’image…</translation>
    </message>
    <message>
        <source>Ctrl+F</source>
        <translation>Ctrl+F</translation>
    </message>
    <message>
        <source>Large &amp;Icons</source>
        <translation>&amp;Grandes icônes</translation>
    </message>
    <message>
        <source>&amp;Small Icons</source>
        <translation>&amp;Petites icônes</translation>
    </message>
    <message>
        <source>&amp;List</source>
        <translation>&amp;Liste</translation>
    </message>
    <message>
        <source>&amp;Details</source>
        <translation>&amp;Détails</translation>
    </message>
    <message>
        <source>&amp;FAT (long names)</source>
        <translation>&amp;FAT (noms longs)</translation>
    </message>
    <message>
        <source>FAT (&amp;short names)</source>
        <translation>FAT (noms &amp;courts)</translation>
    </message>
    <message>
        <source>&amp;ISO-9660</source>
        <translation>&amp;ISO-9660</translation>
    </message>
    <message>
        <source>&amp;Joliet</source>
        <translation>&amp;Joliet</translation>
    </message>
    <message>
        <source>&amp;RockRidge</source>
        <translation>&amp;RockRidge</translation>
    </message>
    <message>
        <source>&amp;UDF</source>
        <translation>&amp;UDF</translation>
    </message>
    <message>
        <source>File &amp;Properties...</source>
        <translation>&amp;Propriétés du fichier…</translation>
    </message>
    <message>
        <source>&amp;Contents...</source>
        <translation>&amp;Sommaire…</translation>
    </message>
    <message>
        <source>F1</source>
        <translation>F1</translation>
    </message>
    <message>
        <source>&amp;About...</source>
        <translation>À &amp;propos…</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Dossier parent</translation>
    </message>
    <message>
        <source>Internal Error</source>
        <translation>Erreur interne</translation>
    </message>
    <message>
        <source>Image Format</source>
        <translation>Format de l’image</translation>
    </message>
    <message>
        <source>Folder State</source>
        <translation>État du dossier</translation>
    </message>
    <message>
        <source>Selection</source>
        <translation>Sélection</translation>
    </message>
    <message>
        <source>Damage mark</source>
        <translation>Marque de dommage</translation>
    </message>
    <message>
        <source>Outcome</source>
        <translation>Résultat</translation>
    </message>
    <message>
        <source>Open Folder</source>
        <translation>Ouvrir le dossier</translation>
    </message>
    <message>
        <source>Close Folders</source>
        <translation>Fermer les dossiers</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Chemin</translation>
    </message>
    <message>
        <source>Path Levels</source>
        <translation>Niveaux du chemin</translation>
    </message>
    <message>
        <source>Tool Bar</source>
        <translation>Barre d’outils</translation>
    </message>
    <message>
        <source>Folders Header</source>
        <translation>En-tête des dossiers</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Fichiers</translation>
    </message>
    <message>
        <source>Menu Bar</source>
        <translation>Barre de menus</translation>
    </message>
    <message>
        <source>Status Bar</source>
        <translation>Barre d’état</translation>
    </message>
    <message>
        <source>Media</source>
        <translation>Support</translation>
    </message>
    <message>
        <source>File List Menu</source>
        <translation>Menu de la liste des fichiers</translation>
    </message>
    <message>
        <source>Folders Menu</source>
        <translation>Menu des dossiers</translation>
    </message>
    <message>
        <source>More Menus</source>
        <translation>Autres menus</translation>
    </message>
    <message>
        <source>Do you want to stop opening the image file and exit?</source>
        <translation>Voulez-vous arrêter l’ouverture du fichier image et quitter ?</translation>
    </message>
    <message>
        <source>Folder was not read</source>
        <translation>Le dossier n’a pas été lu</translation>
    </message>
    <message>
        <source>Folder is damaged</source>
        <translation>Le dossier est endommagé</translation>
    </message>
    <message>
        <source>Folder is OK</source>
        <translation>Le dossier est intact</translation>
    </message>
    <message>
        <source>Unable to locate the specified file or folder in the image file.

Possibly, the image file is damaged.</source>
        <translation>Impossible de trouver le fichier ou le dossier indiqué dans le fichier image.

Le fichier image est peut-être endommagé.</translation>
    </message>
    <message>
        <source>Image &amp;Properties</source>
        <translation>&amp;Propriétés de l’image</translation>
    </message>
    <message>
        <source>&amp;Properties...</source>
        <translation>&amp;Propriétés…</translation>
    </message>
    <message>
        <source>File Menu</source>
        <translation>Menu du fichier</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>&amp;Ouvrir</translation>
    </message>
    <message>
        <source>Open &amp;With...</source>
        <translation>Ouvrir &amp;avec…</translation>
    </message>
    <message>
        <source>Folder Menu</source>
        <translation>Menu du dossier</translation>
    </message>
    <message>
        <source>Error: Cannot open the help file.</source>
        <translation>Erreur : impossible d’ouvrir le fichier d’aide.</translation>
    </message>
    <message>
        <source>The user guide Help.html is neither beside the program nor in its share/vellicor folder.</source>
        <translation>Le guide Help.html ne se trouve ni à côté du programme ni dans son dossier share/vellicor.</translation>
    </message>
    <message>
        <source>No web browser is set up to show the user guide %1. Install one, or open the file in a program of your choice.</source>
        <translation>Aucun navigateur web n’est configuré pour afficher le guide %1. Installez-en un ou ouvrez le fichier avec le programme de votre choix.</translation>
    </message>
    <message>
        <source>Nothing was extracted: no files are selected.</source>
        <translation>Rien n’a été extrait : aucun fichier n’est sélectionné.</translation>
    </message>
    <message>
        <source>Cannot open the file</source>
        <translation>Impossible d’ouvrir le fichier</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; was not found</source>
        <translation>Le fichier « %1 » est introuvable</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is a folder, not a disk image file. Choose an image file inside it.</source>
        <translation>« %1 » est un dossier, pas un fichier image. Choisissez un fichier image qu’il contient.</translation>
    </message>
    <message>
        <source>No image file opened</source>
        <translation>Aucun fichier image ouvert</translation>
    </message>
    <message>
        <source>Generic Disk Image (IMA, IMG) (*.img *.ima)</source>
        <translation>Image disque générique (IMA, IMG) (*.img *.ima)</translation>
    </message>
    <message>
        <source>ISO CD-ROM Image (ISO) (*.iso)</source>
        <translation>Image de CD-ROM ISO (ISO) (*.iso)</translation>
    </message>
    <message>
        <source>BIN CD-ROM Image (BIN) (*.bin)</source>
        <translation>Image de CD-ROM BIN (BIN) (*.bin)</translation>
    </message>
    <message>
        <source>CD-ROM Image file (*.iso *.bin)</source>
        <translation>Fichier image de CD-ROM (*.iso *.bin)</translation>
    </message>
    <message>
        <source>All supported formats (*.img *.ima *.iso *.bin)</source>
        <translation>Tous les formats pris en charge (*.img *.ima *.iso *.bin)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Tous les fichiers (*)</translation>
    </message>
    <message>
        <source>Open disk image...</source>
        <translation>Ouvrir une image disque…</translation>
    </message>
    <message>
        <source>Vellicor cannot open multiple files at once</source>
        <translation>Vellicor ne peut pas ouvrir plusieurs fichiers à la fois</translation>
    </message>
    <message>
        <source>%1 (opened partially)</source>
        <translation>%1 (ouverte partiellement)</translation>
    </message>
    <message>
        <source>&amp;Tracks</source>
        <translation>&amp;Pistes</translation>
    </message>
    <message>
        <source>NTFS (&amp;Win32 names)</source>
        <translation>NTFS (noms &amp;Win32)</translation>
    </message>
    <message>
        <source>NTFS (D&amp;OS names)</source>
        <translation>NTFS (noms D&amp;OS)</translation>
    </message>
    <message>
        <source>All disk images (%1)</source>
        <translation>Toutes les images disque (%1)</translation>
    </message>
    <message>
        <source>Virtual disks, split and compressed images (%1)</source>
        <translation>Disques virtuels, images découpées et compressées (%1)</translation>
    </message>
</context>
<context>
    <name>TfmOpenProgress</name>
    <message>
        <source>Vellicor</source>
        <translation>Vellicor</translation>
    </message>
    <message>
        <source>Loading</source>
        <translation>Chargement</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Support</translation>
    </message>
    <message>
        <source>Reading image from:</source>
        <translation>Lecture de l’image depuis :</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Chargement…</translation>
    </message>
    <message>
        <source>Reading the Boot Record</source>
        <translation>Lecture du secteur d’amorçage</translation>
    </message>
    <message>
        <source>Reading FAT</source>
        <translation>Lecture de la FAT</translation>
    </message>
    <message>
        <source>Building directory tree</source>
        <translation>Construction de l’arborescence</translation>
    </message>
    <message>
        <source>Sorting</source>
        <translation>Tri</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>TfmOpenWith</name>
    <message>
        <source>Open With</source>
        <translation>Ouvrir avec</translation>
    </message>
    <message>
        <source>Programs</source>
        <translation>Programmes</translation>
    </message>
    <message>
        <source>No program is known to open this type of file. Choose one with Other Program...</source>
        <translation>Aucun programme connu n’ouvre ce type de fichier. Choisissez-en un avec « Autre programme… ».</translation>
    </message>
    <message>
        <source>&amp;Other Program...</source>
        <translation>&amp;Autre programme…</translation>
    </message>
</context>
<context>
    <name>TfmOverwritePrompt</name>
    <message>
        <source>Overwrite Prompt</source>
        <translation>Confirmer le remplacement</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Avertissement</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Oui</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Non</translation>
    </message>
    <message>
        <source>Yes to All</source>
        <translation>Oui pour tout</translation>
    </message>
    <message>
        <source>No to All</source>
        <translation>Non pour tout</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>vel::ui::Application</name>
    <message>
        <source>Vertical Scroll Bar</source>
        <translation>Barre de défilement verticale</translation>
    </message>
    <message>
        <source>Horizontal Scroll Bar</source>
        <translation>Barre de défilement horizontale</translation>
    </message>
</context>
<context>
    <name>vel::ui::CoreText</name>
    <message>
        <source>No errors</source>
        <translation>Aucune erreur</translation>
    </message>
    <message>
        <source>The image structure is damaged</source>
        <translation>La structure de l’image est endommagée</translation>
    </message>
    <message>
        <source>The file start offset exceeds the image size</source>
        <translation>Le début du fichier se trouve au-delà de la fin de l’image</translation>
    </message>
    <message>
        <source>The file end offset exceeds the image size</source>
        <translation>La fin du fichier se trouve au-delà de la fin de l’image</translation>
    </message>
    <message>
        <source>The file data offset exceeds the image size.</source>
        <translation>Les données du fichier se trouvent au-delà de la fin de l’image.</translation>
    </message>
    <message>
        <source>The cluster chain is broken.</source>
        <translation>La chaîne de clusters est rompue.</translation>
    </message>
    <message>
        <source>The folder is damaged and/or contains damaged items.</source>
        <translation>Le dossier est endommagé ou contient des éléments endommagés.</translation>
    </message>
    <message>
        <source>The stored file name was too long and has been cut.</source>
        <translation>Le nom de fichier enregistré était trop long et a été tronqué.</translation>
    </message>
    <message>
        <source>The compressed file data cannot be read.</source>
        <translation>Les données compressées du fichier ne peuvent pas être lues.</translation>
    </message>
    <message>
        <source>Sectors of its data cannot be read from the container holding the disk.</source>
        <translation>Des secteurs de ses données ne peuvent pas être lus depuis le conteneur du disque.</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Directory</source>
        <translation>Dossier</translation>
    </message>
    <message>
        <source>Hidden</source>
        <translation>Caché</translation>
    </message>
    <message>
        <source>System</source>
        <translation>Système</translation>
    </message>
    <message>
        <source>Archive</source>
        <translation>Archive</translation>
    </message>
    <message>
        <source>Raw disk data</source>
        <translation>Données brutes de disque</translation>
    </message>
    <message>
        <source>Selected %1 files (%2)</source>
        <translation>%1 fichiers sélectionnés (%2)</translation>
    </message>
    <message>
        <source>Selected %1 folders (%2)</source>
        <translation>%1 dossiers sélectionnés (%2)</translation>
    </message>
    <message>
        <source>Selected %1 file(s) and %2 folder(s) (%3)</source>
        <translation>%1 fichier(s) et %2 dossier(s) sélectionnés (%3)</translation>
    </message>
    <message>
        <source>%1 folder (%2)</source>
        <translation>Dossier %1 (%2)</translation>
    </message>
    <message>
        <source>%1 Files, %2 Folders</source>
        <translation>%1 fichiers, %2 dossiers</translation>
    </message>
    <message>
        <source>Reading folder contents (%1% done)</source>
        <translation>Lecture du contenu du dossier (%1 % effectués)</translation>
    </message>
    <message>
        <source>%1 cluster(s)</source>
        <translation>%1 cluster(s)</translation>
    </message>
    <message>
        <source>%1 sector(s)</source>
        <translation>%1 secteur(s)</translation>
    </message>
    <message>
        <source>%1 entries</source>
        <translation>%1 entrées</translation>
    </message>
    <message>
        <source>byte</source>
        <translation>octet</translation>
    </message>
    <message>
        <source>bytes</source>
        <translation>octets</translation>
    </message>
    <message>
        <source>KB</source>
        <translation>Ko</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>Mo</translation>
    </message>
    <message>
        <source>GB</source>
        <translation>Go</translation>
    </message>
</context>
<context>
    <name>vel::ui::FileListModel</name>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Taille</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Modified</source>
        <translation>Modifié</translation>
    </message>
</context>
<context>
    <name>vel::ui::FolderTreeModel</name>
    <message>
        <source>Not read: the image was opened partially</source>
        <translation>Non lu : l’image a été ouverte partiellement</translation>
    </message>
</context>
<context>
    <name>vel::ui::PropertySection</name>
    <message>
        <source>Used virtual disk size:</source>
        <translation>Taille virtuelle utilisée :</translation>
    </message>
    <message>
        <source>Virtual disk size:</source>
        <translation>Taille du disque virtuel :</translation>
    </message>
    <message>
        <source>Image physical size:</source>
        <translation>Taille physique de l’image :</translation>
    </message>
    <message>
        <source>ApplicationID:</source>
        <translation>Identifiant de l’application :</translation>
    </message>
    <message>
        <source>Boot Backup Sector #:</source>
        <translation>N° du secteur d’amorçage de secours :</translation>
    </message>
    <message>
        <source>Boot Region:</source>
        <translation>Zone d’amorçage :</translation>
    </message>
    <message>
        <source>Boot Volume Label:</source>
        <translation>Nom du volume (amorçage) :</translation>
    </message>
    <message>
        <source>Bootable for CPU:</source>
        <translation>Amorçable pour le processeur :</translation>
    </message>
    <message>
        <source>Bytes per Sector:</source>
        <translation>Octets par secteur :</translation>
    </message>
    <message>
        <source>Cluster Count:</source>
        <translation>Nombre de clusters :</translation>
    </message>
    <message>
        <source>Cluster Heap Offset:</source>
        <translation>Position de la zone des clusters :</translation>
    </message>
    <message>
        <source>Cluster Size:</source>
        <translation>Taille des clusters :</translation>
    </message>
    <message>
        <source>Clusters in Use:</source>
        <translation>Clusters utilisés :</translation>
    </message>
    <message>
        <source>Copyright file:</source>
        <translation>Fichier de copyright :</translation>
    </message>
    <message>
        <source>Created at:</source>
        <translation>Créé le :</translation>
    </message>
    <message>
        <source>Damage:</source>
        <translation>Dommage :</translation>
    </message>
    <message>
        <source>Data offset:</source>
        <translation>Position des données :</translation>
    </message>
    <message>
        <source>DataPreparer:</source>
        <translation>Préparateur des données :</translation>
    </message>
    <message>
        <source>Developer:</source>
        <translation>Développeur :</translation>
    </message>
    <message>
        <source>Effective at:</source>
        <translation>En vigueur le :</translation>
    </message>
    <message>
        <source>Expired at:</source>
        <translation>Expiré le :</translation>
    </message>
    <message>
        <source>FAT Length:</source>
        <translation>Longueur de la FAT :</translation>
    </message>
    <message>
        <source>FAT Media Descriptor:</source>
        <translation>Descripteur de support FAT :</translation>
    </message>
    <message>
        <source>FAT Offset:</source>
        <translation>Position de la FAT :</translation>
    </message>
    <message>
        <source>FAT Size:</source>
        <translation>Taille de la FAT :</translation>
    </message>
    <message>
        <source>FSInfo Sector #:</source>
        <translation>N° du secteur FSInfo :</translation>
    </message>
    <message>
        <source>File System Revision:</source>
        <translation>Révision du système de fichiers :</translation>
    </message>
    <message>
        <source>File system:</source>
        <translation>Système de fichiers :</translation>
    </message>
    <message>
        <source>File:</source>
        <translation>Fichier :</translation>
    </message>
    <message>
        <source>First VBR offset:</source>
        <translation>Position du premier VBR :</translation>
    </message>
    <message>
        <source>Free Clusters:</source>
        <translation>Clusters libres :</translation>
    </message>
    <message>
        <source>Image format:</source>
        <translation>Format de l’image :</translation>
    </message>
    <message>
        <source>Media Descriptor:</source>
        <translation>Descripteur de support :</translation>
    </message>
    <message>
        <source>Modified at:</source>
        <translation>Modifié le :</translation>
    </message>
    <message>
        <source>Next Free Cluster #:</source>
        <translation>N° du prochain cluster libre :</translation>
    </message>
    <message>
        <source>Number of FATs:</source>
        <translation>Nombre de FAT :</translation>
    </message>
    <message>
        <source>Number of Heads:</source>
        <translation>Nombre de têtes :</translation>
    </message>
    <message>
        <source>OEM Name:</source>
        <translation>Nom OEM :</translation>
    </message>
    <message>
        <source>Partition %1:</source>
        <translation>Partition %1 :</translation>
    </message>
    <message>
        <source>Partition shown:</source>
        <translation>Partition affichée :</translation>
    </message>
    <message>
        <source>Partition table:</source>
        <translation>Table de partitions :</translation>
    </message>
    <message>
        <source>Percent in Use:</source>
        <translation>Pourcentage utilisé :</translation>
    </message>
    <message>
        <source>Physical Number:</source>
        <translation>Numéro physique :</translation>
    </message>
    <message>
        <source>Publisher:</source>
        <translation>Éditeur :</translation>
    </message>
    <message>
        <source>Root Cluster #:</source>
        <translation>N° du cluster racine :</translation>
    </message>
    <message>
        <source>Root Directory Cluster:</source>
        <translation>Cluster du dossier racine :</translation>
    </message>
    <message>
        <source>Root Size:</source>
        <translation>Taille de la racine :</translation>
    </message>
    <message>
        <source>Sector Size:</source>
        <translation>Taille des secteurs :</translation>
    </message>
    <message>
        <source>Sector size:</source>
        <translation>Taille des secteurs :</translation>
    </message>
    <message>
        <source>Sectors Hidden:</source>
        <translation>Secteurs cachés :</translation>
    </message>
    <message>
        <source>Sectors Per Track:</source>
        <translation>Secteurs par piste :</translation>
    </message>
    <message>
        <source>Sectors Reserved:</source>
        <translation>Secteurs réservés :</translation>
    </message>
    <message>
        <source>Serial Number:</source>
        <translation>Numéro de série :</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Taille :</translation>
    </message>
    <message>
        <source>Total Clusters:</source>
        <translation>Clusters au total :</translation>
    </message>
    <message>
        <source>Total Sectors:</source>
        <translation>Secteurs au total :</translation>
    </message>
    <message>
        <source>Total sectors:</source>
        <translation>Secteurs au total :</translation>
    </message>
    <message>
        <source>Volume Flags:</source>
        <translation>Indicateurs du volume :</translation>
    </message>
    <message>
        <source>Volume GUID:</source>
        <translation>GUID du volume :</translation>
    </message>
    <message>
        <source>Volume Label:</source>
        <translation>Nom du volume :</translation>
    </message>
    <message>
        <source>Volume Serial Number:</source>
        <translation>Numéro de série du volume :</translation>
    </message>
    <message>
        <source>Volume label:</source>
        <translation>Nom du volume :</translation>
    </message>
    <message>
        <source>VolumeSet:</source>
        <translation>Ensemble de volumes :</translation>
    </message>
    <message>
        <source>Volumes count:</source>
        <translation>Nombre de volumes :</translation>
    </message>
    <message>
        <source>Allocated size:</source>
        <translation>Taille allouée :</translation>
    </message>
    <message>
        <source>Backing file:</source>
        <translation>Fichier de base :</translation>
    </message>
    <message>
        <source>Backup boot sector used:</source>
        <translation>Secteur d’amorçage de secours utilisé :</translation>
    </message>
    <message>
        <source>Block groups:</source>
        <translation>Groupes de blocs :</translation>
    </message>
    <message>
        <source>Block size:</source>
        <translation>Taille de bloc :</translation>
    </message>
    <message>
        <source>Blocks per group:</source>
        <translation>Blocs par groupe :</translation>
    </message>
    <message>
        <source>Blocks:</source>
        <translation>Blocs :</translation>
    </message>
    <message>
        <source>Browsed through:</source>
        <translation>Parcouru via :</translation>
    </message>
    <message>
        <source>Checksums:</source>
        <translation>Sommes de contrôle :</translation>
    </message>
    <message>
        <source>Chunk size:</source>
        <translation>Taille de fragment :</translation>
    </message>
    <message>
        <source>Chunks:</source>
        <translation>Fragments :</translation>
    </message>
    <message>
        <source>Cluster size:</source>
        <translation>Taille de cluster :</translation>
    </message>
    <message>
        <source>Compressed size:</source>
        <translation>Taille compressée :</translation>
    </message>
    <message>
        <source>Compression:</source>
        <translation>Compression :</translation>
    </message>
    <message>
        <source>Container:</source>
        <translation>Conteneur :</translation>
    </message>
    <message>
        <source>Creator OS:</source>
        <translation>Système d’exploitation créateur :</translation>
    </message>
    <message>
        <source>Damaged MFT records:</source>
        <translation>Enregistrements MFT endommagés :</translation>
    </message>
    <message>
        <source>Damaged index blocks:</source>
        <translation>Blocs d’index endommagés :</translation>
    </message>
    <message>
        <source>Dirty:</source>
        <translation>Non propre :</translation>
    </message>
    <message>
        <source>Disc format:</source>
        <translation>Format du disque :</translation>
    </message>
    <message>
        <source>Extents:</source>
        <translation>Étendues :</translation>
    </message>
    <message>
        <source>Features:</source>
        <translation>Fonctionnalités :</translation>
    </message>
    <message>
        <source>Files and folders:</source>
        <translation>Fichiers et dossiers :</translation>
    </message>
    <message>
        <source>First part:</source>
        <translation>Première partie :</translation>
    </message>
    <message>
        <source>Free blocks:</source>
        <translation>Blocs libres :</translation>
    </message>
    <message>
        <source>Free inodes:</source>
        <translation>Inodes libres :</translation>
    </message>
    <message>
        <source>Grain size:</source>
        <translation>Taille de grain :</translation>
    </message>
    <message>
        <source>Group descriptor size:</source>
        <translation>Taille du descripteur de groupe :</translation>
    </message>
    <message>
        <source>Groups per flex group:</source>
        <translation>Groupes par groupe flex :</translation>
    </message>
    <message>
        <source>Index block size:</source>
        <translation>Taille des blocs d’index :</translation>
    </message>
    <message>
        <source>Index blocks read:</source>
        <translation>Blocs d’index lus :</translation>
    </message>
    <message>
        <source>Inode size:</source>
        <translation>Taille d’inode :</translation>
    </message>
    <message>
        <source>Inodes per group:</source>
        <translation>Inodes par groupe :</translation>
    </message>
    <message>
        <source>Inodes:</source>
        <translation>Inodes :</translation>
    </message>
    <message>
        <source>Last mounted on:</source>
        <translation>Dernier montage sur :</translation>
    </message>
    <message>
        <source>Last mounted:</source>
        <translation>Dernier montage :</translation>
    </message>
    <message>
        <source>Last written:</source>
        <translation>Dernière écriture :</translation>
    </message>
    <message>
        <source>Logical sector size:</source>
        <translation>Taille de secteur logique :</translation>
    </message>
    <message>
        <source>MFT cluster:</source>
        <translation>Cluster de la MFT :</translation>
    </message>
    <message>
        <source>MFT mirror cluster:</source>
        <translation>Cluster du miroir de la MFT :</translation>
    </message>
    <message>
        <source>MFT mirror used:</source>
        <translation>Miroir de la MFT utilisé :</translation>
    </message>
    <message>
        <source>MFT record size:</source>
        <translation>Taille d’enregistrement MFT :</translation>
    </message>
    <message>
        <source>MFT records:</source>
        <translation>Enregistrements MFT :</translation>
    </message>
    <message>
        <source>Metadata files:</source>
        <translation>Fichiers de métadonnées :</translation>
    </message>
    <message>
        <source>Mount count:</source>
        <translation>Nombre de montages :</translation>
    </message>
    <message>
        <source>NTFS version:</source>
        <translation>Version NTFS :</translation>
    </message>
    <message>
        <source>Needs recovery:</source>
        <translation>Récupération nécessaire :</translation>
    </message>
    <message>
        <source>Parent chain:</source>
        <translation>Chaîne des images parentes :</translation>
    </message>
    <message>
        <source>Parent:</source>
        <translation>Image parente :</translation>
    </message>
    <message>
        <source>Partition:</source>
        <translation>Partition :</translation>
    </message>
    <message>
        <source>Parts:</source>
        <translation>Parties :</translation>
    </message>
    <message>
        <source>Pieces decoded:</source>
        <translation>Morceaux décodés :</translation>
    </message>
    <message>
        <source>Segments:</source>
        <translation>Segments :</translation>
    </message>
    <message>
        <source>Sessions:</source>
        <translation>Sessions :</translation>
    </message>
    <message>
        <source>State:</source>
        <translation>État :</translation>
    </message>
    <message>
        <source>Stored MD5:</source>
        <translation>MD5 enregistré :</translation>
    </message>
    <message>
        <source>Subclusters:</source>
        <translation>Sous-clusters :</translation>
    </message>
    <message>
        <source>Superblock:</source>
        <translation>Superbloc :</translation>
    </message>
    <message>
        <source>Track %1:</source>
        <translation>Piste %1 :</translation>
    </message>
    <message>
        <source>UUID:</source>
        <translation>UUID :</translation>
    </message>
    <message>
        <source>Unpacked size:</source>
        <translation>Taille décompressée :</translation>
    </message>
    <message>
        <source>Virtual size:</source>
        <translation>Taille virtuelle :</translation>
    </message>
    <message>
        <source>Volume name:</source>
        <translation>Intitulé du volume :</translation>
    </message>
    <message>
        <source>Volume serial number:</source>
        <translation>Numéro de série du volume :</translation>
    </message>
    <message>
        <source>ext version:</source>
        <translation>Version ext :</translation>
    </message>
</context>
<context>
    <name>vel::ui::SizeChart</name>
    <message>
        <source>Size chart</source>
        <translation>Diagramme des tailles</translation>
    </message>
</context>
<context>
    <name>vel::ui::TCDImageForm</name>
    <message>
        <source>ISO-9660 properties</source>
        <translation>Propriétés ISO-9660</translation>
    </message>
    <message>
        <source>Joliet properties</source>
        <translation>Propriétés Joliet</translation>
    </message>
    <message>
        <source>ElTorito properties</source>
        <translation>Propriétés El Torito</translation>
    </message>
    <message>
        <source>UDF properties</source>
        <translation>Propriétés UDF</translation>
    </message>
    <message>
        <source>Sessions and tracks</source>
        <translation>Sessions et pistes</translation>
    </message>
</context>
<context>
    <name>vel::ui::TCaptureForm</name>
    <message>
        <source>Pass %1, %2 bad sector</source>
        <translation>Passe %1, %2 secteur défectueux</translation>
    </message>
    <message>
        <source>Pass %1, %2 bad sectors</source>
        <translation>Passe %1, %2 secteurs défectueux</translation>
    </message>
    <message>
        <source>Copying</source>
        <translation>Copie</translation>
    </message>
    <message>
        <source>Trimming</source>
        <translation>Rognage</translation>
    </message>
    <message>
        <source>Scraping</source>
        <translation>Grattage</translation>
    </message>
    <message>
        <source>Retrying</source>
        <translation>Nouvel essai</translation>
    </message>
</context>
<context>
    <name>vel::ui::TDragOut</name>
    <message>
        <source>Cannot complete the drag-and-drop operation.
Please free up some disk space on drive %1
so that Vellicor can use the system temporary folder</source>
        <translation>Impossible de terminer le glisser-déposer.
Veuillez libérer de l’espace sur le lecteur %1
pour que Vellicor puisse utiliser le dossier temporaire du système</translation>
    </message>
</context>
<context>
    <name>vel::ui::TDriveCommands</name>
    <message>
        <source>Not a write target: %1 %2</source>
        <translation>Pas une cible d’écriture : %1 %2</translation>
    </message>
    <message>
        <source>%1
Move the block map away to write every byte of the image.</source>
        <translation>%1
Déplacez la carte des blocs ailleurs pour écrire chaque octet de l’image.</translation>
    </message>
</context>
<context>
    <name>vel::ui::TExfatImageForm</name>
    <message>
        <source>exFAT Information</source>
        <translation>Informations exFAT</translation>
    </message>
</context>
<context>
    <name>vel::ui::TExtImageForm</name>
    <message>
        <source>ext Information</source>
        <translation>Informations ext</translation>
    </message>
</context>
<context>
    <name>vel::ui::TExtractDialog</name>
    <message>
        <source>Not enough free disk space on drive %1 to extract the files.</source>
        <translation>Pas assez d’espace libre sur le lecteur %1 pour extraire les fichiers.</translation>
    </message>
    <message>
        <source>Needed: %1. Free: %2.</source>
        <translation>Nécessaire : %1. Libre : %2.</translation>
    </message>
    <message>
        <source>Recent Folders</source>
        <translation>Dossiers récents</translation>
    </message>
    <message>
        <source>Extract To</source>
        <translation>Extraire vers</translation>
    </message>
    <message>
        <source>Select a destination folder below and click OK</source>
        <translation>Choisissez un dossier de destination ci-dessous et cliquez sur Valider</translation>
    </message>
    <message>
        <source>Folder %1 does not exist.
Do you want to create it?</source>
        <translation>Le dossier %1 n’existe pas.
Voulez-vous le créer ?</translation>
    </message>
</context>
<context>
    <name>vel::ui::TFATImageForm</name>
    <message>
        <source>FAT Information</source>
        <translation>Informations FAT</translation>
    </message>
    <message>
        <source>FAT32 Information</source>
        <translation>Informations FAT32</translation>
    </message>
</context>
<context>
    <name>vel::ui::TImagePropertiesForm</name>
    <message>
        <source>Image file</source>
        <translation>Fichier image</translation>
    </message>
    <message>
        <source>Media picture</source>
        <translation>Image du support</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Général</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Avertissement</translation>
    </message>
    <message>
        <source>Error checking:</source>
        <translation>Vérification des erreurs :</translation>
    </message>
    <message>
        <source>Partitions</source>
        <translation>Partitions</translation>
    </message>
    <message>
        <source>Virtual size (used)</source>
        <translation>Taille virtuelle (utilisée)</translation>
    </message>
    <message>
        <source>Virtual size (total)</source>
        <translation>Taille virtuelle (totale)</translation>
    </message>
    <message>
        <source>Physical size</source>
        <translation>Taille physique</translation>
    </message>
    <message>
        <source>Error checking: </source>
        <translation>Vérification des erreurs : </translation>
    </message>
    <message>
        <source>Bars: %1</source>
        <translation>Barres : %1</translation>
    </message>
    <message>
        <source>The image file ends %1 too early: its file system uses %2, the file holds %3. The files stored in the missing part are marked damaged.</source>
        <translation>Le fichier image se termine %1 trop tôt : son système de fichiers utilise %2, le fichier contient %3. Les fichiers situés dans la partie manquante sont marqués comme endommagés.</translation>
    </message>
    <message>
        <source>Problems</source>
        <translation>Problèmes</translation>
    </message>
</context>
<context>
    <name>vel::ui::TfmBatchCapturing</name>
    <message>
        <source>Cannot write the image to this drive.
Please choose a different target drive

%1 %2</source>
        <translation>Impossible d’écrire l’image sur ce lecteur.
Veuillez choisir un autre lecteur cible

%1 %2</translation>
    </message>
</context>
<context>
    <name>vel::ui::TfmBatchProgress</name>
    <message>
        <source>Cannot write the image to this drive.
Please choose a different target drive

%1 %2</source>
        <translation>Impossible d’écrire l’image sur ce lecteur.
Veuillez choisir un autre lecteur cible

%1 %2</translation>
    </message>
</context>
<context>
    <name>vel::ui::TfmExtractForm</name>
    <message>
        <source>Error creating file %1</source>
        <translation>Erreur lors de la création du fichier %1</translation>
    </message>
    <message>
        <source>Error creating folder %1</source>
        <translation>Erreur lors de la création du dossier %1</translation>
    </message>
    <message>
        <source>Error extracting file %1</source>
        <translation>Erreur lors de l’extraction du fichier %1</translation>
    </message>
    <message>
        <source>Error writing file %1</source>
        <translation>Erreur lors de l’écriture du fichier %1</translation>
    </message>
    <message>
        <source> in %1</source>
        <translation> dans %1</translation>
    </message>
    <message>
        <source>: the image holds no readable data for it</source>
        <translation> : l’image ne contient aucune donnée lisible pour lui</translation>
    </message>
    <message>
        <source>Cannot open the folder %1: no file manager is set up for folders.</source>
        <translation>Impossible d’ouvrir le dossier %1 : aucun gestionnaire de fichiers n’est configuré pour les dossiers.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Extracting</source>
        <translation>Extraction en cours</translation>
    </message>
    <message>
        <source>Extracting %1</source>
        <translation>Extraction de %1</translation>
    </message>
    <message>
        <source>Extraction stopped. Files written: %1, kept; the rest was not extracted.</source>
        <translation>Extraction arrêtée. Fichiers écrits : %1, conservés ; le reste n’a pas été extrait.</translation>
    </message>
    <message>
        <source>Extraction stopped. Files written: %1, kept in %2; the rest was not extracted.</source>
        <translation>Extraction arrêtée. Fichiers écrits : %1, conservés dans %2 ; le reste n’a pas été extrait.</translation>
    </message>
    <message>
        <source>Files written: %1, skipped: %2, failed: %3.</source>
        <translation>Fichiers écrits : %1, ignorés : %2, en échec : %3.</translation>
    </message>
    <message>
        <source>Extracted to %1. %2</source>
        <translation>Extrait vers %1. %2</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Annulé</translation>
    </message>
    <message>
        <source>Done with errors</source>
        <translation>Terminé avec des erreurs</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Terminé</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Details &lt;&lt;</source>
        <translation>Détails &lt;&lt;</translation>
    </message>
    <message>
        <source>Details &gt;&gt;</source>
        <translation>Détails &gt;&gt;</translation>
    </message>
    <message>
        <source>Are you sure you want to cancel extracting?</source>
        <translation>Voulez-vous vraiment annuler l’extraction ?</translation>
    </message>
</context>
<context>
    <name>vel::ui::TfmFileProperties</name>
    <message>
        <source>Pages</source>
        <translation>Pages</translation>
    </message>
    <message>
        <source>%1 Properties</source>
        <translation>Propriétés de %1</translation>
    </message>
    <message>
        <source>Multiple items selected</source>
        <translation>Plusieurs éléments sélectionnés</translation>
    </message>
    <message>
        <source>%1 cluster(s)</source>
        <translation>%1 cluster(s)</translation>
    </message>
</context>
<context>
    <name>vel::ui::TfmMain</name>
    <message>
        <source>More Menus</source>
        <translation>Autres menus</translation>
    </message>
    <message>
        <source>Use the File &gt; Open menu command to open a disk image file, or create a new disk image using the Image &gt; Capture commands.</source>
        <translation>Utilisez la commande Fichier &gt; Ouvrir pour ouvrir un fichier image, ou créez une nouvelle image disque avec les commandes Image &gt; Capturer.</translation>
    </message>
    <message>
        <source>Use the File &gt; Open menu command to open a disk image file.</source>
        <translation>Utilisez la commande Fichier &gt; Ouvrir pour ouvrir un fichier image.</translation>
    </message>
    <message>
        <source>Reading folder contents. Please wait...</source>
        <translation>Lecture du contenu du dossier. Veuillez patienter…</translation>
    </message>
    <message>
        <source>No file system found in &apos;%1&apos;.</source>
        <translation>Aucun système de fichiers trouvé dans « %1 ».</translation>
    </message>
    <message>
        <source>Unable to open the file: access is denied.
Please close any programs which may use this file.</source>
        <translation>Impossible d’ouvrir le fichier : accès refusé.
Veuillez fermer les programmes qui pourraient utiliser ce fichier.</translation>
    </message>
    <message>
        <source>The file format is not supported.</source>
        <translation>Le format du fichier n’est pas pris en charge.</translation>
    </message>
    <message>
        <source>Cannot open %1: the file is damaged. See File Properties for more information.</source>
        <translation>Impossible d’ouvrir %1 : le fichier est endommagé. Consultez les propriétés du fichier pour en savoir plus.</translation>
    </message>
    <message>
        <source>Cannot open %1: the temporary folder %2 cannot be made (%3).</source>
        <translation>Impossible d’ouvrir %1 : le dossier temporaire %2 ne peut pas être créé (%3).</translation>
    </message>
</context>
<context>
    <name>vel::ui::TfmOpenProgress</name>
    <message>
        <source>%1 (%2 files read)</source>
        <translation>%1 (%2 fichiers lus)</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Chargement…</translation>
    </message>
    <message>
        <source>Do you want to open the image file partially?
Warning: files and folders may be shown incorrectly</source>
        <translation>Voulez-vous ouvrir le fichier image partiellement ?
Attention : des fichiers et des dossiers peuvent s’afficher incorrectement</translation>
    </message>
</context>
<context>
    <name>vel::ui::TfmOpenWith</name>
    <message>
        <source>Choose the program to open %1:</source>
        <translation>Choisissez le programme pour ouvrir %1 :</translation>
    </message>
    <message>
        <source>Choose a program</source>
        <translation>Choisir un programme</translation>
    </message>
</context>
<context>
    <name>vel::ui::TfmOverwritePrompt</name>
    <message>
        <source>%1 already exists.
%2
</source>
        <translation>%1 existe déjà.
%2
</translation>
    </message>
    <message>
        <source>
Existing file: </source>
        <translation>
Fichier existant : </translation>
    </message>
    <message>
        <source>
Replace with: </source>
        <translation>
Remplacer par : </translation>
    </message>
    <message>
        <source>

Do you want to replace it?</source>
        <translation>

Voulez-vous le remplacer ?</translation>
    </message>
</context>
</TS>
